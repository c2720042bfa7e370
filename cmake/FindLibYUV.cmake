# FindLibYUV: libyuv, which ships no pkg-config file on Debian 12 (libyuv-dev).
# Defines LibYUV_FOUND, LibYUV_INCLUDE_DIR, LibYUV_LIBRARY and the imported
# target LibYUV::LibYUV. A libyuv.pc, where there is one, is used as a hint.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_LibYUV QUIET libyuv)
endif()
find_path(LibYUV_INCLUDE_DIR libyuv.h HINTS ${PC_LibYUV_INCLUDE_DIRS})
find_library(LibYUV_LIBRARY yuv HINTS ${PC_LibYUV_LIBRARY_DIRS})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibYUV REQUIRED_VARS LibYUV_LIBRARY LibYUV_INCLUDE_DIR)
mark_as_advanced(LibYUV_INCLUDE_DIR LibYUV_LIBRARY)

if(LibYUV_FOUND AND NOT TARGET LibYUV::LibYUV)
  add_library(LibYUV::LibYUV UNKNOWN IMPORTED)
  set_target_properties(LibYUV::LibYUV PROPERTIES
    IMPORTED_LOCATION "${LibYUV_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LibYUV_INCLUDE_DIR}")
endif()
