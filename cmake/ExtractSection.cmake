# Writes one "## " section of a Markdown file to a text file with CR LF line
# ends, so the shipped copy is always the one the README has.
#   cmake -DIN=README.md -DSECTION="The protocol" -DOUT=PROTOCOL.txt -P ExtractSection.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "\n${text}")
string(FIND "${text}" "\n## ${SECTION}\n" begin)
if(begin EQUAL -1)
  message(FATAL_ERROR "${IN} has no \"## ${SECTION}\" section")
endif()
math(EXPR begin "${begin} + 1")
string(SUBSTRING "${text}" ${begin} -1 text)
string(FIND "${text}" "\n## " end)
string(SUBSTRING "${text}" 0 ${end} text)
string(STRIP "${text}" text)
string(REPLACE "\n" "\r\n" text "${text}\n")
file(WRITE "${OUT}" "${text}")
