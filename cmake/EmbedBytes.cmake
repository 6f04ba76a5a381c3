# cmake -DINPUT=file -DOUTPUT=header -DNAME=kName -P EmbedBytes.cmake: writes
# the file's bytes as a C++ array of that name (in namespace platform).
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
file(WRITE ${OUTPUT}.new
  "// Made by cmake/EmbedBytes.cmake from ${INPUT}; do not edit.\n"
  "#pragma once\n\n#include <cstdint>\n\nnamespace platform {\n"
  "inline constexpr uint8_t ${NAME}[] = {${bytes}};\n}  // namespace platform\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
