# The cloth solver on the demo content: distance queries beside brute force, a full drape.
add_executable(cloth_bench ${CMAKE_CURRENT_LIST_DIR}/cloth_bench.cpp)
target_link_libraries(cloth_bench PRIVATE mirra_cloth mirra_platform)
target_compile_definitions(cloth_bench PRIVATE MIRRA_DEMO_DIR="${MIRRA_PROGRAM_DIR}")
set_target_properties(cloth_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# The event loop's answer while a fitting runs (the solver as a child process).
add_executable(fitting_bench ${CMAKE_CURRENT_LIST_DIR}/fitting_bench.cpp)
target_link_libraries(fitting_bench PRIVATE mirra_cloth mirra_platform)
target_compile_definitions(fitting_bench PRIVATE MIRRA_DEMO_DIR="${MIRRA_PROGRAM_DIR}")
set_target_properties(fitting_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
