# Installs the demo content the build laid in the program folder (MIRRA_PROGRAM_DIR) into
# PREFIX/share/mirra, read-only for users: everything but the programs at the folder's top, which
# go to PREFIX/bin.
file(GLOB _top LIST_DIRECTORIES false "${MIRRA_PROGRAM_DIR}/*")
set(_skip)
foreach(f ${_top})
  file(READ "${f}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    get_filename_component(_name "${f}" NAME)
    string(REGEX REPLACE "([][+.*()^$])" "\\\\\\1" _name "${_name}")
    list(APPEND _skip REGEX "^${MIRRA_PROGRAM_DIR}/${_name}$" EXCLUDE)
  endif()
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/mirra" TYPE DIRECTORY FILES "${MIRRA_PROGRAM_DIR}/"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
     ${_skip})

# Companion programs inside the content's folders (res/clolli, photo/photo) stay executable.
file(GLOB_RECURSE _inner LIST_DIRECTORIES false "${MIRRA_PROGRAM_DIR}/*/*")
foreach(f ${_inner})
  file(READ "${f}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    file(RELATIVE_PATH _rel "${MIRRA_PROGRAM_DIR}" "${f}")
    get_filename_component(_dir "${_rel}" DIRECTORY)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/mirra/${_dir}" TYPE PROGRAM FILES "${f}")
  endif()
endforeach()
