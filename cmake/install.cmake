# Installation: the shared library with its SONAME links, the public headers, a
# pkg-config file and a CMake package (find_package(ktrbas) -> ktrbas::ktrbas).
#
# The library is i386 only, so its files go to the i386 multiarch directory the
# way Debian lays them out (lib/i386-linux-gnu), whatever the prefix. GNUInstallDirs
# only picks that directory by itself for a native build with prefix /usr.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KTRBAS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ktrbas)
set(KTRBAS_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Users of the installed library find the headers under the install prefix, not
# in the source tree.
set_property(TARGET ktrbas PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS ktrbas EXPORT ktrbasTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(DIRECTORY include/ktrbas DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.h")
if(TARGET ktrbasctl)
  install(TARGETS ktrbasctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

install(EXPORT ktrbasTargets NAMESPACE ktrbas:: DESTINATION ${KTRBAS_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/ktrbasConfig.cmake.in ${CMAKE_BINARY_DIR}/ktrbasConfig.cmake
  INSTALL_DESTINATION ${KTRBAS_CMAKE_DIR})
# Version 9.x satisfies a request for 9.y with y <= x; the check also refuses a
# 64-bit consumer, since the library is built for 32-bit x86 only.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ktrbasConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ktrbasConfig.cmake ${CMAKE_BINARY_DIR}/ktrbasConfigVersion.cmake
  DESTINATION ${KTRBAS_CMAKE_DIR} COMPONENT development)

# The pkg-config file names the prefix given at install time (cmake --install
# --prefix DIR), not the one guessed at configure time; DESTDIR is not part of it.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(KTRBAS_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(KTRBAS_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(KTRBAS_PC_PREFIX "@KTRBAS_PC_PREFIX@")   # filled in at install time
configure_file(cmake/ktrbas.pc.in ${CMAKE_BINARY_DIR}/ktrbas.pc.in @ONLY)
install(CODE "
  set(KTRBAS_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_BINARY_DIR}/ktrbas.pc.in\" \"${CMAKE_BINARY_DIR}/ktrbas.pc\" @ONLY)
" COMPONENT development)
install(FILES ${CMAKE_BINARY_DIR}/ktrbas.pc DESTINATION ${KTRBAS_PKGCONFIG_DIR} COMPONENT development)

# The installed tree, checked from a C service's side: pkg-config and find_package.
if(KTRBAS_TESTS)
  set(KTRBAS_EXAMPLE_FLAGS "")
  if(KTRBAS_SANITIZE)
    # A library built with the sanitizers needs their runtime in the program too.
    list(JOIN KTRBAS_SANITIZER_FLAGS " " KTRBAS_EXAMPLE_FLAGS)
  endif()
  add_test(NAME install
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/check-build-tree.sh
      ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_INSTALL_LIBDIR} ${PROJECT_VERSION})
  set_tests_properties(install PROPERTIES TIMEOUT 300
    ENVIRONMENT "KTRBAS_EXAMPLE_FLAGS=${KTRBAS_EXAMPLE_FLAGS};CMAKE_COMMAND=${CMAKE_COMMAND}")
  # The package's default registration on the installed tree, end to end in
  # a private mount namespace (root only; skipped otherwise).
  add_test(NAME install_default_registration
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/check-default-registration.sh
      ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_INSTALL_LIBDIR} $<TARGET_FILE:e2e_make_memory_image>)
  set_tests_properties(install_default_registration PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "CMAKE_COMMAND=${CMAKE_COMMAND}")
  # Both install the one build tree, and an install writes its manifest into
  # the build folder: never at once.
  set_tests_properties(install install_default_registration PROPERTIES RESOURCE_LOCK build_tree_install)
endif()
