# Built-in settings of the client. Packagers may override any of them at
# configure time, e.g. -DTOVRAN_API_BASE=https://vpn.example.org/api
# (connect's fixed fallback values sit beside them in
# builds/desktop/common/settings.hpp.in).
set(TOVRAN_SERVICE_HOST "tovrane.net" CACHE STRING "Host of the account service and dashboard")
set(TOVRAN_API_BASE "https://${TOVRAN_SERVICE_HOST}/api" CACHE STRING "Default API base (no trailing /)")
set(TOVRAN_DASHBOARD_URL "https://${TOVRAN_SERVICE_HOST}/dashboard.html" CACHE STRING "Web dashboard URL")
set(TOVRAN_GATEWAY_IN_MUM_01 "in-mum-01.gw.${TOVRAN_SERVICE_HOST}" CACHE STRING "Gateway host of in-mum-01 (also connect's default)")
set(TOVRAN_GATEWAY_SG_SIN_01 "sg-sin-01.gw.${TOVRAN_SERVICE_HOST}" CACHE STRING "Gateway host of sg-sin-01")
set(TOVRAN_GATEWAY_DE_FRA_01 "de-fra-01.gw.${TOVRAN_SERVICE_HOST}" CACHE STRING "Gateway host of de-fra-01")
set(TOVRAN_GATEWAY_US_NYC_01 "us-nyc-01.gw.${TOVRAN_SERVICE_HOST}" CACHE STRING "Gateway host of us-nyc-01")
set(TOVRAN_GATEWAY_JP_TYO_01 "jp-tyo-01.gw.${TOVRAN_SERVICE_HOST}" CACHE STRING "Gateway host of jp-tyo-01")
set(TOVRAN_GATEWAY_CH_ZRH_01 "ch-zrh-01.gw.${TOVRAN_SERVICE_HOST}" CACHE STRING "Gateway host of ch-zrh-01")

# Names of the build target, shown by the banner and the status report.
set(TOVRAN_TARGET_OS "linux" CACHE STRING "Operating-system name of the build target")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(_tovran_arch "amd64")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(_tovran_arch "arm64")
else()
  set(_tovran_arch "${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(TOVRAN_TARGET_ARCH "${_tovran_arch}" CACHE STRING "Architecture name of the build target")
