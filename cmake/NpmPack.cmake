# Stages the npm package with the release's exe and packs it with npm:
#   cmake -DSOURCE=<packages/node> -DEXE=<main2.exe> -DLICENSE=<LICENSE> -DVERSION=<x.y.z>
#         -DSTAGE=<dir> -DOUT=<dir> -DNPM=<npm> -P NpmPack.cmake
# The version has one source, the CMake project: the package.json in the tree
# carries none, and the staged copy gets this one.
cmake_minimum_required(VERSION 3.20)
file(READ "${SOURCE}/package.json" manifest)
string(JSON version_in_tree ERROR_VARIABLE no_version GET "${manifest}" version)
if(NOT no_version)
  message(FATAL_ERROR "${SOURCE}/package.json has a version (${version_in_tree}): remove it. "
                      "The package takes the project version from CMakeLists.txt (${VERSION}).")
endif()

file(REMOVE_RECURSE "${STAGE}")
# Modes fixed here, not by the umask: npm packs them as they are.
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
include("${CMAKE_CURRENT_LIST_DIR}/NpmFiles.cmake")
npm_package_files("${SOURCE}" shipped)
foreach(file IN LISTS shipped)
  file(RELATIVE_PATH relative "${SOURCE}" "${file}")
  get_filename_component(folder "${STAGE}/${relative}" DIRECTORY)
  file(COPY "${file}" DESTINATION "${folder}" FILE_PERMISSIONS ${readable})
endforeach()
file(COPY "${SOURCE}/package.json" "${SOURCE}/README.md" DESTINATION "${STAGE}" FILE_PERMISSIONS ${readable})
file(COPY "${LICENSE}" DESTINATION "${STAGE}" FILE_PERMISSIONS ${readable})
file(COPY "${EXE}" DESTINATION "${STAGE}/bin" FILE_PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
get_filename_component(exe_name "${EXE}" NAME)
if(NOT exe_name STREQUAL "main2.exe")
  file(RENAME "${STAGE}/bin/${exe_name}" "${STAGE}/bin/main2.exe")
endif()

function(npm)
  execute_process(COMMAND "${NPM}" ${ARGN} WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ${ARGN} failed in ${STAGE}")
  endif()
endfunction()
# npm writes it in the file's own layout.
npm(pkg set "version=${VERSION}" --loglevel=error)

set(tgz "${OUT}/hotkey-reporter-${VERSION}.tgz")
file(REMOVE "${tgz}")
file(MAKE_DIRECTORY "${OUT}")
npm(pack --ignore-scripts --loglevel=error --pack-destination "${OUT}")
if(NOT EXISTS "${tgz}")
  message(FATAL_ERROR "npm pack did not write ${tgz}")
endif()
