# CPack post-build step: makes each ZIP's bytes independent of the build,
# then writes SHA256SUMS (sha256sum's format) beside the packages, listing
# the npm package (built before) too, and each program of the ZIP
# (CPACK_RELEASE_PROGRAMS), taken out of it beside it under its path there:
# `sha256sum -c SHA256SUMS` checks every one.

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
  if(pkg MATCHES "\\.zip$" AND CPACK_RELEASE_PROGRAMS)
    # The ZIP's top folder is the package's file name.
    get_filename_component(top "${pkg}" NAME_WLE)
    set(out "${CPACK_OUTPUT_FILE_PREFIX}/.programs")
    file(REMOVE_RECURSE "${out}")
    file(ARCHIVE_EXTRACT INPUT "${pkg}" DESTINATION "${out}")
    foreach(program IN LISTS CPACK_RELEASE_PROGRAMS)
      set(taken "${out}/${top}/${program}")
      if(NOT EXISTS "${taken}")
        message(FATAL_ERROR "${pkg} holds no ${program}")
      endif()
      get_filename_component(folder "${CPACK_OUTPUT_FILE_PREFIX}/${program}" DIRECTORY)
      file(COPY "${taken}" DESTINATION "${folder}" USE_SOURCE_PERMISSIONS)
      file(SHA256 "${taken}" hash)
      string(APPEND sums "${hash}  ${program}\n")
    endforeach()
    file(REMOVE_RECURSE "${out}")
  endif()
endforeach()
file(WRITE "${CPACK_OUTPUT_FILE_PREFIX}/SHA256SUMS" "${sums}")
