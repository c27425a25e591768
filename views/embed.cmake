# Makes a C++ header of the page template: cmake -DIN=page.html -DOUT=page_template.h -P embed.cmake
file(READ "${IN}" text)
string(FIND "${text}" ")WEAVASM_PAGE\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's delimiter")
endif()
file(WRITE "${OUT}.tmp" "// Made from views/page.html at build time: edit that file, not this.\n#ifndef WEAVASM_PAGE_TEMPLATE_H\n#define WEAVASM_PAGE_TEMPLATE_H\nnamespace weavasm {\nconstexpr const char page_template[] = R\"WEAVASM_PAGE(${text})WEAVASM_PAGE\";\n}\n#endif\n")
file(RENAME "${OUT}.tmp" "${OUT}")
