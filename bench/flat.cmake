# The flat try-on's side pictures; needs a display (scripts/with-display.sh build/release/bench/flat_bench).
add_executable(flat_bench flat_bench.cpp)
target_link_libraries(flat_bench PRIVATE mirra_tryon)
target_compile_definitions(flat_bench PRIVATE MIRRA_DEMO_DIR="${MIRRA_PROGRAM_DIR}")
set_target_properties(flat_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
