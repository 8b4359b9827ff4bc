# Garment tiles of a 1000-garment catalog: page, tab change, scrolling.
add_executable(tiles_bench tiles_bench.cpp)
target_link_libraries(tiles_bench PRIVATE mirra_catalog Qt6::Test)
set_target_properties(tiles_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
