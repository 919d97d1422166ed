# The library, its headers, the CMake package (mirel::mirel), the pkg-config file and, with the JNI
# bridge, the sources of the Java classes that it needs.

include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mirel)
install(TARGETS mirel EXPORT mirel)
install(DIRECTORY include/mirel TYPE INCLUDE)
install(EXPORT mirel NAMESPACE mirel:: FILE mirelConfig.cmake DESTINATION ${package_dir})

write_basic_package_version_file(mirelConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mirelConfigVersion.cmake DESTINATION ${package_dir})

# Relative to the file itself, so that `cmake --install --prefix` and a moved tree both work.
file(RELATIVE_PATH pc_to_includedir ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/mirel.pc.in mirel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mirel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(MIREL_HAS_JNI)
  install(DIRECTORY src/jni/java/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mirel/java)
endif()
