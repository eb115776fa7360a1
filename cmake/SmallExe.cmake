# The shipped exe and the empty reference it is measured against are built
# with the same flags: small, static, stripped and reproducible.
function(small_exe target)
  if(MINGW)
    # -fno-ident: GCC would put its version string in .rdata once per object.
    target_compile_options(${target} PRIVATE
      -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-ident
      "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
      "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
    # No time stamp in the header, so two clean builds give the same bytes.
    target_link_options(${target} PRIVATE -static -s -Wl,--no-insert-timestamp)
    # ASLR with 64-bit entropy and DEP, stated rather than left to the
    # binutils defaults; with --dynamicbase ld keeps .reloc through -s.
    target_link_options(${target} PRIVATE -Wl,--dynamicbase,--high-entropy-va,--nxcompat)
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /O1 /GR- /Brepro)
    target_link_options(${target} PRIVATE /Brepro /OPT:REF)
  endif()
endfunction()
