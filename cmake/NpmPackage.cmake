# The npm package hotkey-reporter-<version>.tgz in <build>/package, with the
# helper program of every platform: the one this tree builds, and each
# other from a build of its own in <build>/<folder> (the Windows exe with
# MinGW-w64, the Linux programs with the host's compiler and with
# aarch64-linux-gnu GCC). So every preset packs the same package, and each
# preset's tests install the one a user gets.
#   npm_package(<folder> <program> <target>)
# <folder> is this tree's under the package's bin/ (win32-x64, linux-x64, linux-arm64),
# <program> the file it ships (a generator expression will do), <target>
# what makes it. Sets npm_tgz in the caller's scope, and npm_other_programs
# to each other folder and its program in turn; without npm, nothing.
include(ExternalProject)
include(NpmFiles)

function(npm_package folder program target)
  # The other platform's build, below: it packs nothing.
  if(HOTKEY_PROGRAM_ONLY)
    return()
  endif()
  find_program(NPM npm)
  if(NOT NPM)
    message(WARNING "No npm: the build makes no npm package")
    return()
  endif()

  # Each program the package's "files" lists, bin/<folder>/<name>: this
  # tree's own, or another's from a build of its own with that folder's
  # toolchain (empty: the host's compiler).
  set(toolchain_win32-x64 "${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake")
  set(toolchain_linux-x64 "")
  set(toolchain_linux-arm64 "${CMAKE_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake")
  set(source "${CMAKE_SOURCE_DIR}/packages/node")
  npm_package_files("${source}" files programs)
  set(known "")
  set(others "")
  set(pack_args "")
  set(pack_depends "")
  foreach(entry IN LISTS programs)
    if(NOT entry MATCHES "^bin/([^/]+)/([^/]+)$")
      message(FATAL_ERROR "${source}/package.json lists ${entry}: a program goes in bin/<platform folder>/<name>")
    endif()
    set(other "${CMAKE_MATCH_1}")
    set(other_file "${CMAKE_MATCH_2}")
    if(NOT DEFINED toolchain_${other})
      message(FATAL_ERROR "npm_package: ${source}/package.json lists ${entry}, and no toolchain builds bin/${other}")
    endif()
    set(other_toolchain "${toolchain_${other}}")
    list(APPEND known ${other})
    if(other STREQUAL folder)
      continue()
    endif()
    set(other_args "")
    if(other_toolchain)
      set(other_args "-DCMAKE_TOOLCHAIN_FILE=${other_toolchain}")
    endif()
    set(other_dir "${CMAKE_BINARY_DIR}/${other}")
    set(other_program "${other_dir}/bin/${other_file}")
    # The program alone, in Release as the presets build it: no tests, no package of its own.
    ExternalProject_Add(program_${other}
      SOURCE_DIR "${CMAKE_SOURCE_DIR}"
      BINARY_DIR "${other_dir}"
      CMAKE_ARGS ${other_args} -DCMAKE_BUILD_TYPE=Release -DHOTKEY_PROGRAM_ONLY=ON
                 -DGOOGLETEST_SOURCE_DIR= -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
      # Not this make's job server, which it cannot join: a build of its own.
      BUILD_COMMAND "${CMAKE_COMMAND}" -E env --unset=MAKEFLAGS "${CMAKE_COMMAND}" --build "${other_dir}" --target main2
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS "${other_program}"
      INSTALL_COMMAND ""
      STEP_TARGETS build)
    list(APPEND pack_args "-DPROGRAM_${other}=${other_program}")
    list(APPEND others ${other} "${other_program}")
    list(APPEND pack_depends program_${other}-build "${other_program}")
  endforeach()
  if(NOT folder IN_LIST known)
    message(FATAL_ERROR "npm_package: no platform folder ${folder}")
  endif()

  set(release_dir "${CMAKE_BINARY_DIR}/package")
  set(tgz "${release_dir}/hotkey-reporter-${PROJECT_VERSION}.tgz")
  # A file added to "files" is packed without anyone listing it here.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}/package.json")
  add_custom_command(OUTPUT "${tgz}"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${source}" "-DPROGRAM_${folder}=${program}"
            ${pack_args} "-DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE"
            "-DVERSION=${PROJECT_VERSION}" "-DSTAGE=${CMAKE_BINARY_DIR}/npm-stage" "-DOUT=${release_dir}"
            "-DNPM=${NPM}" -P "${CMAKE_SOURCE_DIR}/cmake/NpmPack.cmake"
    DEPENDS ${target} "${program}" ${pack_depends} "${CMAKE_SOURCE_DIR}/LICENSE"
            "${CMAKE_SOURCE_DIR}/cmake/NpmPack.cmake" "${CMAKE_SOURCE_DIR}/cmake/NpmFiles.cmake"
            "${source}/package.json" "${source}/README.md" ${files}
    COMMENT "Packing the npm package hotkey-reporter-${PROJECT_VERSION}.tgz")
  add_custom_target(npm_package ALL DEPENDS "${tgz}")
  set(npm_tgz "${tgz}" PARENT_SCOPE)
  set(npm_other_programs "${others}" PARENT_SCOPE)
endfunction()
