# Debian packages of the install components (cpack -G DEB in the build folder):
#   tavo-runtime  the three libraries
#   tavo-dev      camera library headers, CMake package, pkg-config file, API reference
#   tavo-tools    camimg with its samples, vrx500_test
#   tavo-host     Linux stand-ins of the phone's platform libraries (liblog, ...)
# Dependencies on other Debian packages come from dpkg-shlibdeps; those among
# these packages from the components' own dependencies.
include_guard(GLOBAL)

set(CPACK_PACKAGE_NAME tavo)
set(CPACK_PACKAGE_VENDOR "Tavo")
set(CPACK_PACKAGE_CONTACT "Tavo native team <native@tavo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tavo native components for the phone's camera, gallery and fingerprint hardware")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Cross builds package for the target (tavo-*_1.2.0_arm64.deb), not for the
# machine that builds them.
if(CMAKE_CROSSCOMPILING AND NOT ANDROID)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  endif()
endif()

# dpkg-shlibdeps meets our own libraries in the build tree (they belong to no
# installed package; the component dependencies cover them).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
foreach(t TavoCameraImageSDK log jnigraphics apfxengine pixstack_eeprom_util)
  if(TARGET ${t})
    get_target_property(dir ${t} BINARY_DIR)
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dir})
  endif()
endforeach()

set(CPACK_COMPONENTS_ALL runtime dev tools)
set(_host_dep)
if(NOT ANDROID)
  list(APPEND CPACK_COMPONENTS_ALL host)
  set(_host_dep host)
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME tavo-runtime)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME tavo-dev)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tavo-tools)
set(CPACK_DEBIAN_HOST_PACKAGE_NAME tavo-host)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# The package file finds these (turbojpeg.h is part of the API).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libturbojpeg0-dev, libzbar-dev, libqrencode-dev, libyuv-dev, pkg-config")

include(CPack)
cpack_add_component(host DISPLAY_NAME "Host stand-ins"
  DESCRIPTION "Linux stand-ins of the phone's platform libraries that the libraries need at run time")
cpack_add_component(runtime DISPLAY_NAME "Libraries"
  DESCRIPTION "libTavoCameraImageSDK, libjni_gallery_fx, libpixstack_korvi_vx40_eeprom" DEPENDS ${_host_dep})
cpack_add_component(dev DISPLAY_NAME "Development files"
  DESCRIPTION "Camera library headers, CMake package, pkg-config file and API reference" DEPENDS runtime)
cpack_add_component(tools DISPLAY_NAME "Tools"
  DESCRIPTION "camimg with its sample pictures, and the fingerprint probe vrx500_test" DEPENDS runtime ${_host_dep})
