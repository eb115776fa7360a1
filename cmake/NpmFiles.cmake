# The files the npm package ships, as its package.json lists them ("files"):
# the package's own, and the helper programs under bin/, which the build
# brings. One list for the pack step and for the build's dependencies.
#   npm_package_files(<packages/node> <out-var> [<programs-out-var>])
# <out-var> gets the package's own files as paths, <programs-out-var> the
# programs as listed: bin/<platform folder>/<name>.
function(npm_package_files source out)
  file(READ "${source}/package.json" manifest)
  string(JSON count LENGTH "${manifest}" files)
  set(listed "")
  set(programs "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON file GET "${manifest}" files ${i})
    if(file MATCHES "^bin/")
      list(APPEND programs "${file}")
    else()
      list(APPEND listed "${source}/${file}")
    endif()
  endforeach()
  set(${out} "${listed}" PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(${ARGV2} "${programs}" PARENT_SCOPE)
  endif()
endfunction()
