# What a release hands out: main2.exe with its version resource, the
# protocol as text and the licence in a ZIP, and SHA256SUMS beside it.
#   cmake --workflow --preset release
enable_language(RC)
configure_file("${CMAKE_CURRENT_LIST_DIR}/version.rc.in" "${CMAKE_BINARY_DIR}/version.rc" @ONLY)
target_sources(main2 PRIVATE "${CMAKE_BINARY_DIR}/version.rc")

# Cut from the README at build time, so it never drifts from it.
set(protocol_txt "${CMAKE_BINARY_DIR}/PROTOCOL.txt")
add_custom_command(OUTPUT "${protocol_txt}"
  COMMAND "${CMAKE_COMMAND}" -DIN=${CMAKE_SOURCE_DIR}/README.md "-DSECTION=The protocol"
          -DOUT=${protocol_txt} -P "${CMAKE_CURRENT_LIST_DIR}/ExtractSection.cmake"
  DEPENDS "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_CURRENT_LIST_DIR}/ExtractSection.cmake"
  COMMENT "Cutting the protocol section out of README.md")
add_custom_target(protocol_txt ALL DEPENDS "${protocol_txt}")

install(TARGETS main2 RUNTIME DESTINATION .)
install(FILES "${protocol_txt}" DESTINATION .)
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME main2)
set(CPACK_PACKAGE_VENDOR "the main2 authors")
set(CPACK_PACKAGE_FILE_NAME "main2-${PROJECT_VERSION}-win64")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
# Debian's own Python first: the one that sees python3-pefile for the PE check.
find_program(RELEASE_PYTHON NAMES python3 python HINTS /usr/bin)
set(CPACK_RELEASE_PYTHON "${RELEASE_PYTHON}")
set(CPACK_RELEASE_NORMALIZE_ZIP "${CMAKE_CURRENT_LIST_DIR}/normalize_zip.py")
set(CPACK_RELEASE_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/Sha256Sums.cmake")
include(CPack)
