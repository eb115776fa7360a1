# The Linux helper and everything that runs it under Xvfb.
include(XvfbTests)
find_package(PkgConfig REQUIRED)
add_subdirectory(src/linux)
# The npm package, this program and the Windows exe in it, as the windows preset packs it.
include(NpmPackage)
npm_package(linux-x64 "$<TARGET_FILE:main2>" main2)
if(TARGET GTest::gtest)
  add_subdirectory(caller/linux)
  add_subdirectory(tests/linux)
  add_subdirectory(demo/linux)
  add_subdirectory(packages/node/test)
endif()
# The Linux bench and the report step that both platforms' runs meet in.
add_subdirectory(bench)
