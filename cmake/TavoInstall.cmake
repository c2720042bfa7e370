# Install rules shared by the deliverables. Components:
#   runtime  the three libraries
#   dev      camera library headers, CMake package, pkg-config file, API reference
#   tools    camimg (with its samples) and the fingerprint probe
#   host     Linux stand-ins of the phone's platform libraries (never on Android)
include_guard(GLOBAL)
include(GNUInstallDirs)

# tavo_install_targets(component target... [EXPORT set])
# Installed programs and libraries find the libraries beside them (Linux).
function(tavo_install_targets component)
  cmake_parse_arguments(A "" "EXPORT" "" ${ARGN})
  file(RELATIVE_PATH bin_to_lib /p/${CMAKE_INSTALL_BINDIR} /p/${CMAKE_INSTALL_LIBDIR})
  foreach(t ${A_UNPARSED_ARGUMENTS})
    get_target_property(type ${t} TYPE)
    if(NOT ANDROID AND type STREQUAL "EXECUTABLE")
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
    elseif(NOT ANDROID AND type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endforeach()
  set(export)
  if(A_EXPORT)
    set(export EXPORT ${A_EXPORT})
  endif()
  install(TARGETS ${A_UNPARSED_ARGUMENTS} ${export}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
endfunction()
