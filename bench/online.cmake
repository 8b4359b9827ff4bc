# Online content: segmented downloads against nginx on loopback, checked package extraction.
pkg_check_modules(BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(BENCH_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
add_executable(online_bench online_bench.cpp)
target_link_libraries(online_bench PRIVATE mirra_online Qt6::Network PkgConfig::BENCH_CURL PkgConfig::BENCH_ARCHIVE)
target_include_directories(online_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/online)
set_target_properties(online_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
