# CPack post-build script: assembles the Debian package again, so that the
# same commit gives the same .deb, byte for byte, whenever and wherever it is
# built.
#
# CPack's own DEB writer stamps the ar members, the control archive and the
# gzip headers with the current time, and takes file modes and times from
# the staging directory (so from the umask and the clock). Here the package
# CPack made is unpacked; every directory gets mode 0755, every file 0755 or
# 0644 (executable or not) and the time SOURCE_DATE_EPOCH; then dpkg-deb
# builds it again, files owned by root in name order, members dated
# SOURCE_DATE_EPOCH, compressed with xz (no time stamp in its header).
#
# SOURCE_DATE_EPOCH: from the environment when set; otherwise the time of
# the last commit of the source tree; outside a git checkout, the time of
# packaging/changelog (a release tarball keeps it).
#
# Reads CPACK_PACKAGE_FILES, CPACK_TOPLEVEL_DIRECTORY, CPACK_TOVRAN_SOURCE_DIR.

find_program(_dpkg_deb dpkg-deb)
find_program(_touch touch)
find_program(_git git)
if(NOT _dpkg_deb OR NOT _touch)
  message(FATAL_ERROR "reproducible-deb: dpkg-deb (dpkg) and touch (coreutils) are needed")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(_epoch_from "the environment")
else()
  set(_epoch "")
  if(_git)
    execute_process(
      COMMAND "${_git}" -C "${CPACK_TOVRAN_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE _epoch
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _rc
      ERROR_QUIET)
    if(NOT _rc EQUAL 0)
      set(_epoch "")
    endif()
    set(_epoch_from "the last commit")
  endif()
  if(_epoch STREQUAL "")
    file(TIMESTAMP "${CPACK_TOVRAN_SOURCE_DIR}/packaging/changelog" _epoch "%s" UTC)
    set(_epoch_from "packaging/changelog")
  endif()
endif()
if(NOT _epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "reproducible-deb: SOURCE_DATE_EPOCH is not a number of seconds: '${_epoch}'")
endif()

function(_tovran_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    string(REPLACE ";" " " _shown "${ARGN}")
    message(FATAL_ERROR "reproducible-deb: '${_shown}' failed (${_rc}):\n${_out}")
  endif()
endfunction()

foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_root "${CPACK_TOPLEVEL_DIRECTORY}/reproducible-root")
  file(REMOVE_RECURSE "${_root}")
  _tovran_run("${_dpkg_deb}" --raw-extract "${_deb}" "${_root}")

  file(GLOB_RECURSE _entries LIST_DIRECTORIES true "${_root}/*")
  list(SORT _entries)
  foreach(_entry IN LISTS _entries)
    if(IS_SYMLINK "${_entry}")
      continue()
    elseif(IS_DIRECTORY "${_entry}")
      file(CHMOD "${_entry}" DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      # Executable for its owner in CPack's package: a program or a
      # maintainer script.
      execute_process(COMMAND test -x "${_entry}" RESULT_VARIABLE _not_executable)
      if(_not_executable EQUAL 0)
        file(CHMOD "${_entry}" FILE_PERMISSIONS
          OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      else()
        file(CHMOD "${_entry}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      endif()
    endif()
  endforeach()
  file(CHMOD "${_root}" DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  _tovran_run(find "${_root}" -depth -exec "${_touch}" -h -d "@${_epoch}" {} +)

  file(REMOVE "${_deb}")
  _tovran_run("${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${_epoch}" LC_ALL=C
    "${_dpkg_deb}" --root-owner-group -Zxz --build "${_root}" "${_deb}")
  file(REMOVE_RECURSE "${_root}")
  get_filename_component(_name "${_deb}" NAME)
  message(STATUS "Reassembled ${_name} (SOURCE_DATE_EPOCH=${_epoch}, from ${_epoch_from})")
endforeach()
