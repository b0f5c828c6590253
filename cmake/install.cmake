# Installation: the kolbix, kolbix-plot, kolbix-variogram and kolbix-simulate tools, the subs and
# textio libraries with their public headers, a CMake package (find_package(subs CONFIG) gives
# subs::subs, subs::textio and subs::api, and subs::fit where it was built) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kolbix kolbix-plot kolbix-variogram kolbix-simulate
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS subs textio subs_api EXPORT subsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Public headers only: one per area, the two umbrella headers and the generated version header.
install(FILES ${PROJECT_SOURCE_DIR}/subs/subs.h ${PROJECT_SOURCE_DIR}/subs/api.h
              ${PROJECT_BINARY_DIR}/generated/subs/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/subs)
foreach(area cova dist names plot)
  install(FILES ${PROJECT_SOURCE_DIR}/subs/${area}/${area}.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/subs/${area})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/textio/textio.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/textio)
# The C++ interface: <subs/api.h>, whose headers include one another from their own folder.
file(GLOB api_headers ${PROJECT_SOURCE_DIR}/api/*.h)
list(REMOVE_ITEM api_headers ${PROJECT_SOURCE_DIR}/api/fitting.h)
install(FILES ${api_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/subs/api)

set(subs_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/subs)
install(EXPORT subsTargets NAMESPACE subs:: DESTINATION ${subs_cmake_dir})
# Model fitting, where it was built: subs::fit and <subs/api/fitting.h>, in an export set of its own
# that the package's config file loads only where the solver library it links is found too.
if(TARGET subs_fit)
  install(TARGETS subs_fit EXPORT subsFitTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/api/fitting.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/subs/api)
  install(EXPORT subsFitTargets NAMESPACE subs:: DESTINATION ${subs_cmake_dir})
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/subsConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/subsConfig.cmake
                              INSTALL_DESTINATION ${subs_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/subsConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/subsConfig.cmake ${PROJECT_BINARY_DIR}/subsConfigVersion.cmake
        DESTINATION ${subs_cmake_dir})

# The prefix is found from the .pc file's own place, so the file holds under any --prefix.
file(RELATIVE_PATH subs_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(${PROJECT_SOURCE_DIR}/cmake/subs.pc.in ${PROJECT_BINARY_DIR}/subs.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/subs.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
