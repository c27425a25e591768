// The JSON map's strings: escaped, and valid UTF-8 whatever the listing's
// bytes.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "io/output_file.h"
#include "tests/test_util.h"
#include "views/json_map.h"
#include "views/text_out.h"

namespace weavasm {
namespace {

using testing::read_file;
using testing::ScratchDir;

TEST(JsonMap, StringsAreEscapedAndValidUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\nnl", "\"tab\\there\\nnl\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f", "\"\\u001f\""},
      {"Jos\xc3\xa8", "\"Jos\xc3\xa8\""},            // valid UTF-8 stays
      {"bad\xe8", "\"bad\\ufffd\""},                 // a lone lead byte
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},            // an overlong form
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  ScratchDir dir;
  const auto written = [](const std::string& s, bool in_page) {
    {
      OutputFile file;
      file.create("s.json");
      TextOut out(file);
      write_json_string(out, s, in_page);
      file.commit();
    }
    return read_file("s.json");
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.first, false), c.second);
  // Each at every place of a longer text, so that a byte to escape, and a
  // character of several bytes, falls at and across each edge of the
  // sixteen bytes read at once; in a page '<' is escaped too.
  for (auto c : cases) {
    c.first += "<";
    c.second.insert(c.second.size() - 1, "<");
    const std::string inner = c.second.substr(1, c.second.size() - 2);
    for (std::size_t before = 0; before <= 33; ++before) {
      const std::string x(before, 'x'), y(17, 'y');
      EXPECT_EQ(written(x + c.first + y, false), "\"" + x + inner + y + "\"") << before << ": " << c.first;
      std::string paged = inner;
      paged.replace(paged.size() - 1, 1, "\\u003c");
      EXPECT_EQ(written(x + c.first + y, true), "\"" + x + paged + y + "\"") << before << ": " << c.first;
    }
  }
}


}  // namespace
}  // namespace weavasm
