# CPack post-build step: makes each ZIP's bytes independent of the build,
# then writes SHA256SUMS (sha256sum's format) beside the packages, listing
# the npm package (built before) too.

# One time for every entry, the same as the signature's.
include("${CMAKE_CURRENT_LIST_DIR}/SourceEpoch.cmake")
source_epoch(epoch "${CPACK_RELEASE_SOURCE_DIR}")

set(sums "")
foreach(pkg IN LISTS CPACK_PACKAGE_FILES CPACK_RELEASE_EXTRA_FILES)
  if(pkg MATCHES "\\.zip$")
    if(NOT CPACK_RELEASE_PYTHON)
      message(FATAL_ERROR "No Python to make ${pkg} reproducible: set RELEASE_PYTHON")
    endif()
    execute_process(
      COMMAND "${CPACK_RELEASE_PYTHON}" "${CPACK_RELEASE_NORMALIZE_ZIP}" "${pkg}" ${epoch}
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "Could not rewrite ${pkg}")
    endif()
  endif()
  if(NOT EXISTS "${pkg}")
    message(FATAL_ERROR "${pkg} is missing: build the npm_package target first")
  endif()
  file(SHA256 "${pkg}" hash)
  get_filename_component(name "${pkg}" NAME)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE "${CPACK_OUTPUT_FILE_PREFIX}/SHA256SUMS" "${sums}")
