# Stages the npm package with a helper program for each platform and packs it with npm:
#   cmake -DSOURCE=<packages/node> -DPROGRAM_win32-x64=<main2.exe> -DPROGRAM_linux-x64=<main2>
#         -DPROGRAM_linux-arm64=<main2>
#         -DLICENSE=<LICENSE> -DVERSION=<x.y.z> -DSTAGE=<dir> -DOUT=<dir> -DNPM=<npm> -P NpmPack.cmake
# package.json's "files" names where each program goes, bin/<folder>/<name>,
# and each PROGRAM_<folder> the file to put there: one for every such entry,
# and none left over. The version has one source, the CMake project: the
# package.json in the tree carries none, and the staged copy gets this one.
cmake_minimum_required(VERSION 3.20)
file(READ "${SOURCE}/package.json" manifest)
string(JSON version_in_tree ERROR_VARIABLE no_version GET "${manifest}" version)
if(NOT no_version)
  message(FATAL_ERROR "${SOURCE}/package.json has a version (${version_in_tree}): remove it. "
                      "The package takes the project version from CMakeLists.txt (${VERSION}).")
endif()

file(REMOVE_RECURSE "${STAGE}")
# Modes fixed here, not by the umask: npm packs them as they are. A program
# without its run bits cannot be spawned on Linux.
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(runnable ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
include("${CMAKE_CURRENT_LIST_DIR}/NpmFiles.cmake")
npm_package_files("${SOURCE}" shipped programs)
foreach(file IN LISTS shipped)
  file(RELATIVE_PATH relative "${SOURCE}" "${file}")
  get_filename_component(folder "${STAGE}/${relative}" DIRECTORY)
  file(COPY "${file}" DESTINATION "${folder}" FILE_PERMISSIONS ${readable})
endforeach()
file(COPY "${SOURCE}/package.json" "${SOURCE}/README.md" DESTINATION "${STAGE}" FILE_PERMISSIONS ${readable})
file(COPY "${LICENSE}" DESTINATION "${STAGE}" FILE_PERMISSIONS ${readable})

get_cmake_property(variables VARIABLES)
list(FILTER variables INCLUDE REGEX "^PROGRAM_")
set(placed "")
foreach(entry IN LISTS programs)
  if(NOT entry MATCHES "^bin/([^/]+)/([^/]+)$")
    message(FATAL_ERROR "${SOURCE}/package.json lists ${entry}: a program goes in bin/<platform folder>/<name>")
  endif()
  set(folder "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(given "${PROGRAM_${folder}}")
  if(NOT given OR NOT EXISTS "${given}")
    message(FATAL_ERROR "No program for ${entry}: give -DPROGRAM_${folder}=<file> (given: '${given}')")
  endif()
  get_filename_component(given_name "${given}" NAME)
  file(COPY "${given}" DESTINATION "${STAGE}/bin/${folder}" FILE_PERMISSIONS ${runnable})
  if(NOT given_name STREQUAL name)
    file(RENAME "${STAGE}/bin/${folder}/${given_name}" "${STAGE}/bin/${folder}/${name}")
  endif()
  list(APPEND placed "PROGRAM_${folder}")
endforeach()
list(REMOVE_ITEM variables ${placed})
if(variables)
  message(FATAL_ERROR "${variables}: no entry bin/<folder>/<name> in ${SOURCE}/package.json's files for it")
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
