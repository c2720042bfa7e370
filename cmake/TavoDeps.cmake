# Third-party dependencies, from the system through pkg-config. Each is found
# here, at configure time, or the configure run stops naming its Debian package.
include_guard(GLOBAL)

# Stops the configure run: `what` was not found; `deb` is the Debian package.
function(tavo_missing what deb)
  message(FATAL_ERROR "${what} not found: install the Debian package ${deb} "
                      "(bash scripts/install-deps.sh installs everything the build needs)")
endfunction()

find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  tavo_missing("pkg-config" pkg-config)
endif()

# pkg_check_modules(prefix QUIET IMPORTED_TARGET module), or a stop naming `deb`.
macro(tavo_pkg prefix module deb)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    tavo_missing("${module} (pkg-config module)" ${deb})
  endif()
endmacro()

if("camimage" IN_LIST TAVO_DELIVERABLES)
  tavo_pkg(TURBOJPEG libturbojpeg libturbojpeg0-dev)
  # The camera library's public headers include turbojpeg.h. Under this name
  # the installed package file finds it again for the library's users.
  add_library(TavoCamImgSDK::turbojpeg INTERFACE IMPORTED)
  target_link_libraries(TavoCamImgSDK::turbojpeg INTERFACE PkgConfig::TURBOJPEG)
  tavo_pkg(QRENCODE libqrencode libqrencode-dev)
  pkg_check_modules(ZBAR QUIET IMPORTED_TARGET zbar)
  if(NOT ZBAR_FOUND)
    # Cross builds: Debian's libzbar-dev cannot be installed for two
    # architectures at once, so take the target's runtime library by path and
    # the host's (architecture-independent) zbar.h.
    find_path(ZBAR_INCLUDE_DIR zbar.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
    find_file(ZBAR_LIBRARY libzbar.so.0 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH)
    if(NOT ZBAR_INCLUDE_DIR OR NOT ZBAR_LIBRARY)
      tavo_missing("zbar (pkg-config module)" libzbar-dev)
    endif()
    add_library(PkgConfig::ZBAR INTERFACE IMPORTED)
    target_include_directories(PkgConfig::ZBAR SYSTEM INTERFACE ${ZBAR_INCLUDE_DIR})
    target_link_libraries(PkgConfig::ZBAR INTERFACE ${ZBAR_LIBRARY})
  endif()
  find_package(LibYUV QUIET)
  if(NOT LibYUV_FOUND)
    tavo_missing("libyuv (libyuv.h, libyuv.so)" libyuv-dev)
  endif()
  add_library(tavo_yuv INTERFACE)
  target_link_libraries(tavo_yuv INTERFACE LibYUV::LibYUV)
endif()
if("tools" IN_LIST TAVO_DELIVERABLES AND "camimage" IN_LIST TAVO_DELIVERABLES)
  find_package(CLI11 CONFIG QUIET)
  if(NOT CLI11_FOUND)
    tavo_missing("CLI11 (for camimg)" libcli11-dev)
  endif()
  find_package(nlohmann_json 3 QUIET)
  if(NOT nlohmann_json_FOUND)
    tavo_missing("nlohmann_json (for camimg)" nlohmann-json3-dev)
  endif()
endif()
if(TAVO_TESTS OR TAVO_FUZZ)
  # libFuzzer builds have no GoogleTest programs (and may be 32-bit).
  if(NOT TAVO_FUZZ)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      tavo_missing("GoogleTest" "libgtest-dev (and libgmock-dev)")
    endif()
  endif()
  find_package(Threads REQUIRED)
endif()
if(TAVO_BENCH AND NOT TAVO_FUZZ AND NOT TAVO_SANITIZE)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    tavo_missing("Google Benchmark (or configure with -DTAVO_BENCH=OFF)" libbenchmark-dev)
  endif()
endif()
