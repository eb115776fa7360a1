# GoogleTest is built from source with each preset's own compiler: Debian's
# package puts the sources in /usr/src/googletest. Elsewhere (Windows) an
# installed package is used, or point GOOGLETEST_SOURCE_DIR at a source tree.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(EXISTS "${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory("${GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
  find_package(GTest CONFIG)
endif()
if(NOT TARGET GTest::gtest)
  message(STATUS "No GoogleTest: building the exe without its tests")
endif()
include(GoogleTest)
