# What `cmake --install` puts in place for hosts of the library:
#   lib/       libtevds and the pieces it needs at run time on Linux: libtevds_platform,
#              libtevdb and libtevds_controlpoint (each finds the others beside it)
#   include/tevds/
#              api/DeviceSearcher.h, api/IDeviceSearcherEvent.h, the control point's
#              registration header components/controlpoint/ControlPoint.h and the
#              platform headers that it includes
#   lib/cmake/tevds/
#              the CMake package: find_package(tevds) gives tevds::tevds
#   lib/pkgconfig/tevds.pc
#              the same for pkg-config: pkg-config --cflags --libs tevds
#   share/tevds/server.sql
#              the schema of the two tables, for a database of one's own
# The tevds command (tools/) installs itself into bin/.
include(CMakePackageConfigHelpers)

set(TEVDS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tevds)
set(TEVDS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tevds)

set(tevds_install_libraries tevds tevds_platform)
foreach(library tevdb tevds_controlpoint)
  if(TARGET ${library})
    list(APPEND tevds_install_libraries ${library})
  endif()
endforeach()

set_target_properties(${tevds_install_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(tevds PROPERTIES EXPORT_NAME tevds)
set_target_properties(tevds_platform PROPERTIES EXPORT_NAME platform)
if(TARGET tevdb)
  set_target_properties(tevdb PROPERTIES EXPORT_NAME tevdb)
endif()
if(TARGET tevds_controlpoint)
  set_target_properties(tevds_controlpoint PROPERTIES EXPORT_NAME controlpoint)
endif()

install(TARGETS ${tevds_install_libraries}
  EXPORT tevdsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${TEVDS_INSTALL_INCLUDEDIR})

install(FILES api/DeviceSearcher.h api/IDeviceSearcherEvent.h
  DESTINATION ${TEVDS_INSTALL_INCLUDEDIR}/api)
install(FILES platform/Platform.h DESTINATION ${TEVDS_INSTALL_INCLUDEDIR}/platform)
install(FILES platform/linux/Win32.h platform/linux/Com.h
  DESTINATION ${TEVDS_INSTALL_INCLUDEDIR}/platform/linux)
if(TARGET tevds_controlpoint)
  install(FILES components/controlpoint/ControlPoint.h
    DESTINATION ${TEVDS_INSTALL_INCLUDEDIR}/components/controlpoint)
endif()
install(FILES schema/server.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/tevds)

install(EXPORT tevdsTargets NAMESPACE tevds:: DESTINATION ${TEVDS_INSTALL_CMAKEDIR})
if(TARGET tevds_controlpoint)
  set(TEVDS_HAS_CONTROLPOINT ON)
else()
  set(TEVDS_HAS_CONTROLPOINT OFF)
endif()
configure_package_config_file(cmake/tevdsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tevdsConfig.cmake
  INSTALL_DESTINATION ${TEVDS_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tevdsConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tevdsConfig.cmake ${PROJECT_BINARY_DIR}/tevdsConfigVersion.cmake
  DESTINATION ${TEVDS_INSTALL_CMAKEDIR})

# The .pc file finds the prefix from its own place, so the installed tree can be moved
# (and `cmake --install --prefix` works).
file(RELATIVE_PATH TEVDS_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TEVDS_PC_TO_PREFIX "${TEVDS_PC_TO_PREFIX}")
set(TEVDS_PC_LIBS "-ltevds")
if(TARGET tevds_controlpoint)
  string(APPEND TEVDS_PC_LIBS " -ltevds_controlpoint")
endif()
string(APPEND TEVDS_PC_LIBS " -ltevds_platform -pthread")
configure_file(cmake/tevds.pc.in ${PROJECT_BINARY_DIR}/tevds.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tevds.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
