# What each of main2's objects puts in the exe: the bytes of its sections
# that the loader maps and the file holds (code, data, read-only data, unwind
# tables, resources), before the linker rounds each section up to 512. One
# line per object for the bench to include:
#   {"serve.cpp", 1632},
#   cmake -DOBJDUMP=... -DOBJECTS=a.obj|b.obj -DOUT=parts.inc -P exe_parts.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(lines "")
foreach(object IN LISTS objects)
  execute_process(COMMAND "${OBJDUMP}" -h "${object}" OUTPUT_VARIABLE table RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h ${object} failed")
  endif()
  string(REPLACE "\n" ";" rows "${table}")
  set(bytes 0)
  foreach(row IN LISTS rows)
    # "  0 .text  000003c0 ...": the index, the name, the size in hex.
    if(row MATCHES "^ *[0-9]+ +([^ ]+) +([0-9a-fA-F]+) ")
      set(name "${CMAKE_MATCH_1}")
      set(size "0x${CMAKE_MATCH_2}")
      # .bss takes no room in the file; the rest never reaches the image.
      if(name MATCHES "^\\.(text|data|rdata|xdata|pdata|rsrc|CRT|tls)")
        math(EXPR bytes "${bytes} + ${size}")
      endif()
    endif()
  endforeach()
  get_filename_component(file "${object}" NAME)
  string(REGEX REPLACE "\\.(obj|res)$" "" source "${file}")
  string(APPEND lines "{\"${source}\", ${bytes}},\n")
endforeach()
file(WRITE "${OUT}" "${lines}")
