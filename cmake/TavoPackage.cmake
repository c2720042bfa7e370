# What users of the installed camera library find: a CMake package
# (find_package(TavoCameraImageSDK CONFIG)) and a pkg-config file.
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

if(NOT TARGET TavoCameraImageSDK)
  return()
endif()

set(_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TavoCameraImageSDK)
set(_out ${CMAKE_BINARY_DIR}/package)
install(EXPORT TavoCameraImageSDKTargets NAMESPACE TavoCamImgSDK::
        DESTINATION ${_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TavoCameraImageSDKConfig.cmake.in
  ${_out}/TavoCameraImageSDKConfig.cmake INSTALL_DESTINATION ${_dir})
write_basic_package_version_file(${_out}/TavoCameraImageSDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${_out}/TavoCameraImageSDKConfig.cmake ${_out}/TavoCameraImageSDKConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/FindLibYUV.cmake
        DESTINATION ${_dir} COMPONENT dev)

# The .pc file finds the prefix from its own place, so the tree can move.
file(RELATIVE_PATH TAVO_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" TAVO_PC_TO_PREFIX "${TAVO_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/TavoCameraImageSDK.pc.in ${_out}/TavoCameraImageSDK.pc @ONLY)
install(FILES ${_out}/TavoCameraImageSDK.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
