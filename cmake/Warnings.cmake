# Project-wide warnings; third-party headers come in as system includes so they stay quiet.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-unused-parameter)
function(mirra_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
