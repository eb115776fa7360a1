# The Linux helper and everything that runs it under Xvfb: built for this
# machine (linux-x64), or for 64-bit Arm with its tests under qemu-aarch64
# (linux-arm64, cmake/aarch64-linux-gnu.cmake).
include(XvfbTests)
find_package(PkgConfig REQUIRED)
add_subdirectory(src/linux)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(HOTKEY_PLATFORM linux-arm64)
else()
  set(HOTKEY_PLATFORM linux-x64)
endif()
# The npm package, this program and the other platforms' in it, as the windows preset packs it.
include(NpmPackage)
npm_package(${HOTKEY_PLATFORM} "$<TARGET_FILE:main2>" main2)
if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT HOTKEY_PROGRAM_ONLY)
  # What starts an arm64 program under qemu, for every test of the preset (CMakePresets.json).
  add_subdirectory(tests/linux/qemu)
endif()
if(TARGET GTest::gtest)
  add_subdirectory(caller/linux)
  add_subdirectory(tests/linux)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    # The demo and the bench on this machine alone: under qemu a time says nothing of an Arm machine's.
    add_subdirectory(demo/linux)
  endif()
  add_subdirectory(packages/node/test)
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # The Linux bench and the report step that both platforms' runs meet in.
  add_subdirectory(bench)
endif()
