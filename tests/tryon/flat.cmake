# The flat photo try-on: layers and files, the offscreen side pictures, the panel in the window.
mirra_add_test(NAME tryon_flat_layers_test LABEL unit SOURCES flat/FlatLayersTest.cpp LIBS mirra_tryon)
mirra_add_test(NAME tryon_flat_run_test LABEL gui SOURCES flat/FlatTryOnRunTest.cpp LIBS mirra_shell Qt6::Test)
if(TARGET photo)
  mirra_add_test(NAME tryon_photo_program_test LABEL unit SOURCES flat/PhotoProgramTest.cpp LIBS mirra_tryon Qt6::Test)
  target_compile_definitions(tryon_photo_program_test PRIVATE MIRRA_PHOTO_PROGRAM="$<TARGET_FILE:photo>")
  add_dependencies(tryon_photo_program_test photo)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/photo/PhotoBoard.cpp)
  mirra_add_test(NAME tryon_photo_board_test LABEL unit
                 SOURCES flat/PhotoBoardTest.cpp ${CMAKE_SOURCE_DIR}/tools/photo/PhotoBoard.cpp LIBS mirra_tryon)
  target_include_directories(tryon_photo_board_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/photo)
endif()
