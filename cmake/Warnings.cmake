# Project-wide warnings; third-party headers come in as system includes so they stay quiet.
add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wshadow=local)
endif()
function(mirra_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
