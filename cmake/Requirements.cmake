# What to do when a Debian package the configuration needs is missing: stop
# with one line that names the package, what was looked for, the purpose the
# package belongs to in scripts/debian-packages.txt, and the command that
# installs that purpose.
#
#   tovran_require(FOUND "what was looked for" debian-package)
#
# FOUND is the name of the variable a find_* or pkg_check_modules call set;
# the configuration goes on when it is true.

file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/debian-packages.txt _tovran_package_lines
     REGEX "^[a-z0-9][^ ]* +[a-z]+")

# The purpose of PACKAGE in the list, into OUT (empty when it is not listed).
function(tovran_package_purpose package out)
  set(purpose "")
  foreach(line IN LISTS _tovran_package_lines)
    if(line MATCHES "^([^ ]+) +([a-z]+)" AND CMAKE_MATCH_1 STREQUAL package)
      set(purpose ${CMAKE_MATCH_2})
      break()
    endif()
  endforeach()
  set(${out} "${purpose}" PARENT_SCOPE)
endfunction()

function(tovran_require found what package)
  if(${found})
    return()
  endif()
  tovran_package_purpose(${package} purpose)
  if(purpose STREQUAL "")
    message(FATAL_ERROR "${package} is not in scripts/debian-packages.txt")
  endif()
  # The leading space keeps CMake from wrapping the line.
  message(FATAL_ERROR " missing Debian package ${package} (${what}, purpose ${purpose}):"
                      " scripts/install-deps.sh ${purpose}")
endfunction()
