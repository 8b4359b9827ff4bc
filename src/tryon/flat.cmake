# The flat photo try-on: garment picture layers, the offscreen side pictures of the standard
# person, and the panel Pnl2D. The cloth solver in cloth/ is a library of its own.
file(GLOB _flat_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
add_library(mirra_tryon STATIC ${_flat_src})
target_include_directories(mirra_tryon PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(mirra_tryon PUBLIC mirra_face mirra_expression mirra_catalog mirra_stage mirra_scene mirra_bodyframe mirra_platform Qt6::Widgets)
mirra_target_defaults(mirra_tryon)
