# cmake "-DIN=a.utf8|b.utf8" -DOUT=file -P ToCp1252.cmake
# Joins the UTF-8 sources and writes them as Windows-1252 with CR LF line ends; fails on a
# character that Windows-1252 lacks.
string(REPLACE "|" ";" inputs "${IN}")
set(all "")
foreach(in IN LISTS inputs)
  execute_process(COMMAND iconv -f UTF-8 -t WINDOWS-1252 "${in}"
    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${in}: ${err}")
  endif()
  string(APPEND all "${text}\n")
endforeach()
string(REPLACE "\r\n" "\n" all "${all}")
string(REPLACE "\n" "\r\n" all "${all}")
file(WRITE "${OUT}.tmp" "${all}")
file(RENAME "${OUT}.tmp" "${OUT}")
