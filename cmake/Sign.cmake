# Signs a copy of an exe with Authenticode, for the release (osslsigncode).
#   cmake -DIN=exe -DOUT=signed.exe -DPKCS12=file.p12 -DOSSLSIGNCODE=path
#         [-DTIMESTAMP_URL=url] -DSOURCE_DIR=dir -P Sign.cmake
# The key's password comes from the environment variable HOTKEY_SIGN_PASSWORD
# and reaches osslsigncode on its standard input: it is on no command line,
# so neither a build log nor ps shows it.
#
# OUT exists only when signing succeeded: an older OUT goes first, and the
# signature is written beside it and renamed, so a failed signing leaves no
# file under OUT for the build to take as done or a package to ship.
set(tmp "${OUT}.signing")
file(REMOVE "${OUT}" "${tmp}")
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")

if(NOT DEFINED ENV{HOTKEY_SIGN_PASSWORD})
  message(FATAL_ERROR "main2.exe NOT signed: set the environment variable HOTKEY_SIGN_PASSWORD "
    "to the password of ${PKCS12} (or build without -DHOTKEY_SIGN_PKCS12 for an unsigned release)")
endif()

# The signing time is the release's own time, as on the ZIP's entries: then
# the same commit and certificate give the same signed bytes, unless a
# time-stamp server adds its own.
include("${CMAKE_CURRENT_LIST_DIR}/SourceEpoch.cmake")
source_epoch(epoch "${SOURCE_DIR}")
set(args sign -pkcs12 "${PKCS12}" -readpass - -h sha256 -time ${epoch})
if(TIMESTAMP_URL)
  list(APPEND args -ts "${TIMESTAMP_URL}")
endif()

# printf is the shell's own: the password is never any process's argument.
execute_process(
  COMMAND sh -c "printf '%s' \"$HOTKEY_SIGN_PASSWORD\""
  COMMAND "${OSSLSIGNCODE}" ${args} -in "${IN}" -out "${tmp}"
  RESULTS_VARIABLE results OUTPUT_VARIABLE said ERROR_VARIABLE said)
list(GET results -1 rc)
if(NOT rc EQUAL 0 OR NOT EXISTS "${tmp}")
  file(REMOVE "${tmp}")
  string(STRIP "${said}" said)
  message(FATAL_ERROR "main2.exe NOT signed: osslsigncode could not sign it with ${PKCS12} "
    "(a wrong HOTKEY_SIGN_PASSWORD, a file that is no PKCS#12, or an unreachable time-stamp server). "
    "It said:\n${said}")
endif()
file(RENAME "${tmp}" "${OUT}")
