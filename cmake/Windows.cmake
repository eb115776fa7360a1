# The Windows helper, its release, and everything that runs it under Wine.
if(MINGW)
  # No MinGW runtime DLLs to ship, or to find under Wine.
  add_link_options(-static)
endif()
add_subdirectory(src/windows)
include(Release)
if(MINGW)
  # The release checks build their bad fixtures with MinGW's flags.
  add_subdirectory(tests/release)
endif()
if(TARGET GTest::gtest)
  add_subdirectory(caller/windows)
  add_subdirectory(tests/windows)
  add_subdirectory(demo/windows)
  add_subdirectory(examples)
  add_subdirectory(packages/node/test)
  add_subdirectory(bench)
endif()
