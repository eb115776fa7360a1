# The one time a release's files carry, so the same commit gives the same
# bytes: SOURCE_DATE_EPOCH if given, else the time of the commit being
# packaged, else a fixed date.
function(source_epoch out source_dir)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    execute_process(COMMAND git log -1 --format=%ct
      WORKING_DIRECTORY "${source_dir}"
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 1767225600) # 2026-01-01 00:00 UTC
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()
