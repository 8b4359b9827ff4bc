# Start-up time and peak memory of the whole program beside a bare Qt+OSG window; needs a display
# (scripts/with-display.sh build/release/bench/startup_bench [N]).
add_executable(startup_bench startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE mirra_platform)
target_compile_definitions(startup_bench PRIVATE MIRRA_DEMO_DIR="${MIRRA_PROGRAM_DIR}")
set_target_properties(startup_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
