#include "listing/block_format.h"

namespace weavasm {

namespace {

void put_row(BlockText& block, std::uint64_t cur, std::uint32_t src_line, const char* text, std::size_t len) {
  if (cur == src_line) {
    block.add("#; ===\n#;  0; ");
    block.add(text, len);
    block.add("\n#; ===\n");
    return;
  }
  const bool before = cur < src_line;
  const std::uint64_t distance = before ? src_line - cur : cur - src_line;  // 1 to context_radius
  const char row[] = {'#', ';', ' ', before ? '-' : '+', static_cast<char>('0' + distance), ';', ' '};
  block.add(row, sizeof row);
  block.add(text, len);
  block.add('\n');
}

}  // namespace

void format_block(BlockText& block, std::string_view name, std::uint32_t src_line, const WindowRows& rows) {
  block.clear();
  block.add("#; \n#;   [ ");
  char digits[10];
  int len = 0;
  for (std::uint32_t v = src_line; v != 0 || len == 0; v /= 10) digits[len++] = static_cast<char>('0' + v % 10);
  for (int i = len; i < 5; ++i) block.add('0');
  while (len > 0) block.add(digits[--len]);
  block.add(" ] (\"");
  block.add(name.data(), name.size() < line_limit ? name.size() : line_limit);
  block.add("\")\n#; \n");
  for (std::size_t i = 0; i < rows.size(); ++i) put_row(block, rows.line(i), src_line, rows.text(i), rows.length(i));
  block.add("#; \n");
}

}  // namespace weavasm
