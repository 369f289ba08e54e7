# Optimised builds of the same commit give the same program wherever the
# source and build directories are: their paths are mapped out of the debug
# information and of __FILE__, as dpkg-buildflags does for Debian packages.
# The source directory becomes ".", the build directory "build" (GCC applies
# the last matching map, so a build directory inside the source directory is
# still mapped as a whole). The build ID, which the linker computes over the
# program before it is stripped, then no longer depends on those paths.
#
# The rest of the package's reproducibility (file times and order in the
# archive, SOURCE_DATE_EPOCH) is in packaging/cmake/.

set(_tovran_release_configs Release,RelWithDebInfo,MinSizeRel)
add_compile_options(
  $<$<CONFIG:${_tovran_release_configs}>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
  $<$<CONFIG:${_tovran_release_configs}>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)
