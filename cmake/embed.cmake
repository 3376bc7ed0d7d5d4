# Writes the bytes of IN as `extern const unsigned char NAME[]` into OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE ${OUT} "#include <cstddef>\nextern const unsigned char ${NAME}[] = {${body}0};\nextern const std::size_t ${NAME}_size = ${size};\n")
