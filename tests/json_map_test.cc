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
  for (const auto& c : cases) {
    {
      OutputFile file;
      file.create("s.json");
      TextOut out(file);
      write_json_string(out, c.first);
      file.commit();
    }
    EXPECT_EQ(read_file("s.json"), c.second);
  }
}


}  // namespace
}  // namespace weavasm
