# What a release hands out: main2.exe with its version resource, the Linux
# programs (x86-64 and arm64), the protocol and the licence in a ZIP, the
# npm package with the same programs, and SHA256SUMS beside them.
#   cmake --workflow --preset release
enable_language(RC)
configure_file("${CMAKE_CURRENT_LIST_DIR}/version.rc.in" "${CMAKE_BINARY_DIR}/version.rc" @ONLY)
target_sources(main2 PRIVATE "${CMAKE_BINARY_DIR}/version.rc")

# Authenticode: given a certificate, every package ships main2.exe signed.
# RELEASE_EXE is the exe a package takes, RELEASE_EXE_TARGET the target
# that makes it.
set(HOTKEY_SIGN_PKCS12 "" CACHE FILEPATH
  "PKCS#12 file to sign main2.exe with; its password comes from the environment variable HOTKEY_SIGN_PASSWORD")
set(HOTKEY_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signature (optional)")
if(HOTKEY_SIGN_PKCS12)
  find_program(OSSLSIGNCODE osslsigncode)
  if(NOT OSSLSIGNCODE)
    message(FATAL_ERROR "HOTKEY_SIGN_PKCS12 is set but there is no osslsigncode: install it (scripts/install-deps.sh)")
  endif()
  set(RELEASE_EXE "${CMAKE_BINARY_DIR}/signed/main2.exe")
  add_custom_command(OUTPUT "${RELEASE_EXE}"
    COMMAND "${CMAKE_COMMAND}" "-DIN=$<TARGET_FILE:main2>" "-DOUT=${RELEASE_EXE}"
            "-DPKCS12=${HOTKEY_SIGN_PKCS12}" "-DOSSLSIGNCODE=${OSSLSIGNCODE}"
            "-DTIMESTAMP_URL=${HOTKEY_SIGN_TIMESTAMP_URL}" "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}"
            -P "${CMAKE_CURRENT_LIST_DIR}/Sign.cmake"
    DEPENDS main2 "${HOTKEY_SIGN_PKCS12}" "${CMAKE_CURRENT_LIST_DIR}/Sign.cmake"
    COMMENT "Signing main2.exe with ${HOTKEY_SIGN_PKCS12}")
  add_custom_target(main2_signed ALL DEPENDS "${RELEASE_EXE}")
  set(RELEASE_EXE_TARGET main2_signed)
  install(PROGRAMS "${RELEASE_EXE}" DESTINATION .)
else()
  set(RELEASE_EXE "$<TARGET_FILE:main2>")
  set(RELEASE_EXE_TARGET main2)
  install(TARGETS main2 RUNTIME DESTINATION .)
endif()
install(FILES "${CMAKE_SOURCE_DIR}/docs/PROTOCOL.md" DESTINATION .)
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)

# hotkey-reporter-<version>.tgz, beside the ZIP, with this exe and the
# Linux program; built with everything else, since the package's tests
# install it.
set(release_dir "${CMAKE_BINARY_DIR}/package")
include(NpmPackage)
npm_package(win32-x64 "${RELEASE_EXE}" ${RELEASE_EXE_TARGET})
if(npm_tgz)
  set(CPACK_RELEASE_EXTRA_FILES "${npm_tgz}")
  # The Linux programs the package carries, in the ZIP too, each in the
  # folder the package's bin/ names (linux-x64/main2, linux-arm64/main2).
  set(CPACK_RELEASE_PROGRAMS main2.exe)
  while(npm_other_programs)
    list(POP_FRONT npm_other_programs folder program)
    install(PROGRAMS "${program}" DESTINATION ${folder})
    get_filename_component(name "${program}" NAME)
    list(APPEND CPACK_RELEASE_PROGRAMS "${folder}/${name}")
  endwhile()
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME main2)
set(CPACK_PACKAGE_VENDOR "the main2 authors")
set(CPACK_PACKAGE_FILE_NAME "main2-${PROJECT_VERSION}-win64")
set(CPACK_OUTPUT_FILE_PREFIX "${release_dir}")
# Debian's own Python first: the one that sees python3-pefile for the PE check.
find_program(RELEASE_PYTHON NAMES python3 python HINTS /usr/bin)
set(CPACK_RELEASE_PYTHON "${RELEASE_PYTHON}")
set(CPACK_RELEASE_NORMALIZE_ZIP "${CMAKE_CURRENT_LIST_DIR}/normalize_zip.py")
set(CPACK_RELEASE_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/Sha256Sums.cmake")
include(CPack)
