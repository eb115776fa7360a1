# The files the npm package ships, as its package.json lists them ("files"),
# but for the helper exe, which the release brings: one list for the pack
# step and for the build's dependencies.
#   npm_package_files(<packages/node> <out-var>)
function(npm_package_files source out)
  file(READ "${source}/package.json" manifest)
  string(JSON count LENGTH "${manifest}" files)
  set(listed "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON file GET "${manifest}" files ${i})
    if(NOT file STREQUAL "bin/main2.exe")
      list(APPEND listed "${source}/${file}")
    endif()
  endforeach()
  set(${out} "${listed}" PARENT_SCOPE)
endfunction()
