# cmake -DIN=<file> -DOUT=<source> -DSYMBOL=<name> -P embed_resource.cmake
# Writes a C++ source defining morvik::resources::<name> as the file's bytes.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; do not edit.\n#include <string_view>\n\n"
  "namespace morvik::resources {\n"
  "namespace {\nconstexpr char kBytes[] = {${bytes} 0};\n}  // namespace\n"
  "extern const std::string_view ${SYMBOL}(kBytes, ${size});\n"
  "}  // namespace morvik::resources\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
