# Adds each GoogleTest test of `target` found in its sources as a ctest of
# its own, run on an X server of its own (scripts/under-xvfb.sh): tests that
# press keys or change the layout never meet, so they may run side by side.
# A cross-built target runs through the toolchain's emulator.
#   add_xvfb_tests(<target> <source>...)
function(add_xvfb_tests target)
  set(pattern "TEST(_F)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)")
  foreach(source IN LISTS ARGN)
    file(READ "${CMAKE_CURRENT_SOURCE_DIR}/${source}" text)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    string(REGEX MATCHALL "${pattern}" found "${text}")
    foreach(test IN LISTS found)
      string(REGEX REPLACE "${pattern}" "\\2.\\3" name "${test}")
      add_test(NAME ${name}
        COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/under-xvfb.sh" ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${target}>" "--gtest_filter=${name}")
      set_tests_properties(${name} PROPERTIES TIMEOUT 120)
    endforeach()
  endforeach()
endfunction()
