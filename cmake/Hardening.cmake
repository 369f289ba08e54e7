# Hardening of optimised builds, with the flags Debian's dpkg-buildflags
# gives a package built with DEB_BUILD_MAINT_OPTIONS=hardening=+all:
#   fortify          -D_FORTIFY_SOURCE=2 (needs optimisation, hence release builds only)
#   stackprotector   -fstack-protector-strong
#   stackclash       -fstack-clash-protection
#   branch           -fcf-protection (x86) or -mbranch-protection=standard (arm64)
#   format           -Wformat -Werror=format-security
#   pie              -fPIE, and -pie when linking a program
#   relro, bindnow   -Wl,-z,relro -Wl,-z,now
# plus -Wdate-time, which flags __DATE__ and __TIME__ (they would make two
# builds of the same source differ).
#
# Applied to Release, RelWithDebInfo and MinSizeRel. Left out of sanitizer
# and fuzzing builds: the fortified string functions bypass the sanitizers'
# interceptors, so AddressSanitizer would miss the very overflows it is there
# to find; such a build is never what ships.

option(TOVRAN_HARDENING "Harden release builds (fortify, stack protector, PIE, full RELRO, ...)" ON)

include(CheckCXXCompilerFlag)

if(NOT TOVRAN_HARDENING)
  message(STATUS "Hardening: off (TOVRAN_HARDENING=OFF)")
  return()
endif()
if(TOVRAN_SANITIZE OR TOVRAN_FUZZ)
  message(STATUS "Hardening: off in sanitizer and fuzzing builds")
  return()
endif()

set(_tovran_hardening_compile
  -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
  -fstack-protector-strong
  -Wformat -Werror=format-security
  -Wdate-time
  -fPIE)
# Flags that not every compiler or target has.
foreach(_flag -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
  string(MAKE_C_IDENTIFIER "TOVRAN_HAVE${_flag}" _var)
  check_cxx_compiler_flag(${_flag} ${_var})
  if(${_var})
    list(APPEND _tovran_hardening_compile ${_flag})
  endif()
endforeach()

set(_tovran_release_configs Release,RelWithDebInfo,MinSizeRel)
foreach(_flag IN LISTS _tovran_hardening_compile)
  add_compile_options($<$<CONFIG:${_tovran_release_configs}>:${_flag}>)
endforeach()
add_link_options(
  $<$<CONFIG:${_tovran_release_configs}>:LINKER:-z,relro>
  $<$<CONFIG:${_tovran_release_configs}>:LINKER:-z,now>
  $<$<AND:$<CONFIG:${_tovran_release_configs}>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:-pie>)

list(JOIN _tovran_hardening_compile " " _tovran_hardening_text)
message(STATUS "Hardening (release builds): ${_tovran_hardening_text} -Wl,-z,relro -Wl,-z,now -pie")
