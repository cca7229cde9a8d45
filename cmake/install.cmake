# Installation: the library, its public headers, a pkg-config file and a
# CMake package, so that a host program builds with find_package(sensordll)
# or pkg-config against an installed tree.
#
#   cmake --install <build> [--prefix <dir>]
#
# Installs
#   lib/libsensordll.so                     the library
#   lib/libsensorplatform.so, libiasim.so   our host platform and the simulated
#                                           image-algorithm library, for
#                                           development hosts (SNS_INSTALL_DEV_LIBS)
#   include/sensordll/*.h                   the class and the free functions
#   include/sensordll/platform/*.h          the platform declarations
#   include/sensordll/host/*.h              hooks of our host platform for
#                                           tests and tools (virtual clock,
#                                           device root; SNS_INSTALL_DEV_LIBS)
#   include/sensordll/platform/iasim/iasim.h  the simulator's control interface
#                                           (SNS_INSTALL_DEV_LIBS)
#   lib/pkgconfig/sensordll.pc              the library
#   lib/pkgconfig/sensordll-host.pc         the library with both stand-ins
#   lib/cmake/sensordll/                    targets sensordll::sensordll,
#                                           sensordll::platform, sensordll::iasim
include(CMakePackageConfigHelpers)

option(SNS_INSTALL_DEV_LIBS "Install libsensorplatform.so and libiasim.so (development hosts)" ON)

set(SNS_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/sensordll)
set(SNS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/sensordll)
set(SNS_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Installed programs find the libraries next to each other; the library
# itself records no dependency on the stand-ins (see check-exports.sh).
set_target_properties(sensorplatform PROPERTIES EXPORT_NAME platform)
# iasim.h keeps its folder, as in the source tree.
target_include_directories(iasim PUBLIC $<INSTALL_INTERFACE:${SNS_INSTALL_INCLUDE}/platform/iasim>)

set(SNS_INSTALL_TARGETS sensordll)
if(SNS_INSTALL_DEV_LIBS)
  list(APPEND SNS_INSTALL_TARGETS sensorplatform iasim)
endif()
install(TARGETS ${SNS_INSTALL_TARGETS}
  EXPORT sensordllTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES
  sensor/ISensorController.h
  sensor/SensorCallLock.h
  sensor/SensorTypes.h
  sensor/SensorKeys.def
  sensor/SensorApi.h
  sensor/SysConfig.h
  sensor/SensorFile.h
  sensor/SensorKeyVal.h
  sensor/sensor.h
  sensor/SensorDebug.h
  DESTINATION ${SNS_INSTALL_INCLUDE})
file(GLOB SNS_PLATFORM_HEADERS ${PROJECT_SOURCE_DIR}/platform/*.h)
install(FILES ${SNS_PLATFORM_HEADERS} DESTINATION ${SNS_INSTALL_INCLUDE}/platform)
if(SNS_INSTALL_DEV_LIBS)
  install(FILES platform/iasim/iasim.h DESTINATION ${SNS_INSTALL_INCLUDE}/platform/iasim)
  install(FILES platform/host/HostClock.h platform/host/DeviceRoot.h DESTINATION ${SNS_INSTALL_INCLUDE}/host)
endif()

# CMake package.
install(EXPORT sensordllTargets
  NAMESPACE sensordll::
  FILE sensordllTargets.cmake
  DESTINATION ${SNS_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/sensordllConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/sensordllConfig.cmake
  INSTALL_DESTINATION ${SNS_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/sensordllConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/sensordllConfig.cmake
  ${PROJECT_BINARY_DIR}/package/sensordllConfigVersion.cmake
  DESTINATION ${SNS_INSTALL_CMAKEDIR})

# pkg-config. The files find the prefix from their own place, so that
# "cmake --install --prefix" may move the tree.
file(RELATIVE_PATH SNS_PC_TO_PREFIX
  ${CMAKE_INSTALL_PREFIX}/${SNS_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" SNS_PC_TO_PREFIX "${SNS_PC_TO_PREFIX}")
set(SNS_PC_FILES sensordll.pc)
if(SNS_INSTALL_DEV_LIBS)
  list(APPEND SNS_PC_FILES sensordll-host.pc)
endif()
foreach(pc ${SNS_PC_FILES})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.in ${PROJECT_BINARY_DIR}/package/${pc} @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${pc} DESTINATION ${SNS_INSTALL_PKGCONFIGDIR})
endforeach()
