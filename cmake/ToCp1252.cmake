# cmake -DIN=source.utf8 -DOUT=file -P ToCp1252.cmake
# Writes IN as Windows-1252 with CR LF line ends; fails on a character Windows-1252 lacks.
execute_process(COMMAND iconv -f UTF-8 -t WINDOWS-1252 "${IN}"
  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${IN}: ${err}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
