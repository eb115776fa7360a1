# The Linux helper and everything that runs it under Xvfb.
include(XvfbTests)
find_package(PkgConfig REQUIRED)
add_subdirectory(src/linux)
if(TARGET GTest::gtest)
  add_subdirectory(caller/linux)
  add_subdirectory(tests/linux)
  add_subdirectory(demo/linux)
endif()
