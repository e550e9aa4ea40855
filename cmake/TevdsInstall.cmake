# What `cmake --install` puts in place for hosts of the library:
#   lib/       libtevds (exports DeviceSearcher alone) and, on Linux,
#              libtevds_controlpoint (exports CpRegisterComponent and
#              CpRevokeComponent alone), the two libraries a host links to
#   lib/tevds/ the private pieces they need at run time: libtevds_platform and
#              libtevdb, without development links; the public libraries find them
#              through their run path ($ORIGIN/tevds), they find each other through
#              theirs ($ORIGIN)
#   include/tevds/
#              DeviceSearcher.h, IDeviceSearcherEvent.h and ControlPointRegistration.h:
#              plain C++ and C, nothing of the Win32 layer
#   lib/cmake/tevds/
#              the CMake package: find_package(tevds) gives tevds::tevds
#   lib/pkgconfig/tevds.pc
#              the same for pkg-config: pkg-config --cflags --libs tevds
#   share/tevds/server.sql
#              the schema of the two tables, for a database of one's own
#   share/doc/tevds/examples/
#              registry.reg (every setting with its default) and tevds.service
# The tevds command (tools/) installs itself into bin/, and its man page into
# share/man/man1/.
include(CMakePackageConfigHelpers)

set(TEVDS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tevds)
set(TEVDS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tevds)
set(TEVDS_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tevds)

set(tevds_public_libraries tevds tevds_controlpoint)
set(tevds_private_libraries tevds_platform tevdb)

set_target_properties(${tevds_public_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN/tevds")
set_target_properties(${tevds_private_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(tevds PROPERTIES EXPORT_NAME tevds)
set_target_properties(tevds_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(tevdb PROPERTIES EXPORT_NAME tevdb)
set_target_properties(tevds_controlpoint PROPERTIES EXPORT_NAME controlpoint)

install(TARGETS ${tevds_public_libraries}
  EXPORT tevdsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ${tevds_private_libraries}
  EXPORT tevdsTargets
  LIBRARY DESTINATION ${TEVDS_INSTALL_PRIVATE_LIBDIR} NAMELINK_SKIP)

install(FILES api/DeviceSearcher.h api/IDeviceSearcherEvent.h
  components/controlpoint/ControlPointRegistration.h
  DESTINATION ${TEVDS_INSTALL_INCLUDEDIR})
install(FILES schema/server.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/tevds)
install(FILES examples/registry.reg examples/tevds.service
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

install(EXPORT tevdsTargets NAMESPACE tevds:: DESTINATION ${TEVDS_INSTALL_CMAKEDIR})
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
set(TEVDS_PC_LIBS "-ltevds -ltevds_controlpoint")
configure_file(cmake/tevds.pc.in ${PROJECT_BINARY_DIR}/tevds.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tevds.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
