# Online content: item addresses, segmented downloads (libcurl), package checks (libarchive),
# the item installer and the descriptors of installed items.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# SHA-256 of downloads (nettle comes with libarchive-dev).
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
find_package(Qt6 REQUIRED COMPONENTS Core)
file(GLOB _online_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
add_library(mirra_online STATIC ${_online_src})
target_include_directories(mirra_online PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(mirra_online PUBLIC mirra_platform Qt6::Core PRIVATE PkgConfig::CURL PkgConfig::LIBARCHIVE PkgConfig::NETTLE)
mirra_target_defaults(mirra_online)
