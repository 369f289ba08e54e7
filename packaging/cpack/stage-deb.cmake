# CPack pre-build script, run on the staging directory before CPack works
# out Depends and the md5sums from it:
#  - strips every program the way Debian's dh_strip does: symbols, debug
#    information, and the .comment and .note sections (the compilers'
#    version strings). The build tree keeps its unstripped program, debug
#    information included.
#  - adds the package's lintian overrides (packaging/lintian-overrides), a
#    file only the Debian package has.
#
# Reads CPACK_TEMPORARY_DIRECTORY (the staging directory),
# CPACK_PACKAGING_INSTALL_PREFIX, CPACK_DEBIAN_PACKAGE_NAME,
# CPACK_TOVRAN_STRIP (the strip program) and CPACK_TOVRAN_SOURCE_DIR.

if(NOT CPACK_TOVRAN_STRIP)
  message(FATAL_ERROR "stage-deb: no strip program was found at configure time (binutils)")
endif()

file(GLOB_RECURSE _staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT _staged)
foreach(_file IN LISTS _staged)
  if(IS_SYMLINK "${_file}")
    continue()
  endif()
  file(READ "${_file}" _magic LIMIT 4 HEX)
  if(NOT _magic STREQUAL "7f454c46") # not ELF
    continue()
  endif()
  execute_process(
    COMMAND "${CPACK_TOVRAN_STRIP}" --remove-section=.comment --remove-section=.note "${_file}"
    RESULT_VARIABLE _rc
    ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "stage-deb: ${CPACK_TOVRAN_STRIP} failed on ${_file}: ${_err}")
  endif()
  file(RELATIVE_PATH _shown "${CPACK_TEMPORARY_DIRECTORY}" "${_file}")
  message(STATUS "Stripped ${_shown}")
endforeach()

# (file(INSTALL) would put it under DESTDIR, which CPack has set here.)
set(_overrides "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
file(MAKE_DIRECTORY "${_overrides}")
file(COPY_FILE "${CPACK_TOVRAN_SOURCE_DIR}/packaging/lintian-overrides"
  "${_overrides}/${CPACK_DEBIAN_PACKAGE_NAME}")
file(CHMOD "${_overrides}/${CPACK_DEBIAN_PACKAGE_NAME}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
