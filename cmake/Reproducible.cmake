# Optimised builds of the same commit give the same program wherever the
# source and build directories are: their paths are mapped out of the debug
# information and of __FILE__, as dpkg-buildflags does for Debian packages.
# The source directory becomes ".", the build directory "build". The build
# ID, which the linker computes over the program before it is stripped, then
# depends on neither path, nor on the build directory's name or place.
#
# GCC applies the last map whose old prefix matches, and matches prefixes as
# strings, not as whole path components: with the build directory at
# <source>/build, its map would also catch <source>/builds/... So after the
# build directory's map, the source directories that hold compiled files and
# whose paths the build directory's path is a string prefix of are mapped
# again as the source map would map them. Those directories are named here,
# not read from the disk: what else stands beside the build directory (a
# sanitizer or fuzzing build, an empty directory) must not change its
# compile commands, or every object would compile again.
#
# The rest of the package's reproducibility (file times and order in the
# archive, SOURCE_DATE_EPOCH) is in packaging/cpack/reproducible-deb.cmake.

# The top-level directories of the source tree that hold compiled files
# (sources and the headers they include). A new one belongs here.
set(_tovran_compiled_dirs bench builds fuzz tests tools)

set(_tovran_release_configs Release,RelWithDebInfo,MinSizeRel)
set(_src "${PROJECT_SOURCE_DIR}")
set(_bin "${PROJECT_BINARY_DIR}")
set(_maps "${_src}=.")
if(NOT _bin STREQUAL _src)
  list(APPEND _maps "${_bin}=build")
  string(FIND "${_src}" "${_bin}" _at)
  if(_at EQUAL 0)
    list(APPEND _maps "${_src}=.")
  endif()
  foreach(_entry IN LISTS _tovran_compiled_dirs)
    string(FIND "${_src}/${_entry}" "${_bin}" _at)
    if(_at EQUAL 0 AND NOT "${_src}/${_entry}" STREQUAL _bin)
      list(APPEND _maps "${_src}/${_entry}=./${_entry}")
    endif()
  endforeach()
endif()
foreach(_map IN LISTS _maps)
  add_compile_options($<$<CONFIG:${_tovran_release_configs}>:-ffile-prefix-map=${_map}>)
endforeach()
