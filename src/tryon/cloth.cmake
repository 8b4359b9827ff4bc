# The cloth solver and the fitting job: window-free, used by res/clolli, the main window and the
# tests. Garment models come in model containers, hence mirra_scene.
file(GLOB _cloth_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cloth/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cloth/*.h)
add_library(mirra_cloth STATIC ${_cloth_src})
target_include_directories(mirra_cloth PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(mirra_cloth PUBLIC Qt6::Core mirra_scene mirra_bodyframe)
mirra_target_defaults(mirra_cloth)
