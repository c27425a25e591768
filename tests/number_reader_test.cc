#include "index/number_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace weavasm {
namespace {

int ours_one(const std::string& text, unsigned& v) {
  std::uint32_t out = 0;
  const char* after = nullptr;
  if (!read_number(text.c_str(), text.c_str() + text.size(), out, after)) return 0;
  v = out;
  return 1;
}

int ours_two(const std::string& text, unsigned& a, unsigned& b) {
  std::uint32_t x = 0, y = 0;
  const int n = read_two_numbers(text.c_str(), text.c_str() + text.size(), x, y);
  if (n >= 1) a = x;
  if (n >= 2) b = y;
  return n;
}

// The padded reader, as the chunk scanner calls it: the text followed by
// digits in its padding, which must not be taken for the number's.
int ours_two_padded(const std::string& text, unsigned& a, unsigned& b) {
  static_assert(number_padding == 8, "the padding below fills it");
  std::string padded = text + "7 7 7 7 ";
  std::uint32_t x = 0, y = 0;
  const int n = read_two_numbers_padded(padded.data(), padded.data() + text.size(), x, y);
  if (n >= 1) a = x;
  if (n >= 2) b = y;
  return n;
}

// The library's own conversion is the reference, on this platform.
void expect_like_sscanf(const std::string& text) {
  unsigned want1 = 7, got1 = 7;
  int want_n = std::sscanf(text.c_str(), "%u", &want1);
  if (want_n < 0) want_n = 0;  // EOF before any conversion
  EXPECT_EQ(ours_one(text, got1), want_n) << '"' << text << '"';
  if (want_n == 1) {
    EXPECT_EQ(got1, want1) << '"' << text << '"';
  }

  unsigned wa = 7, wb = 7;
  int want2 = std::sscanf(text.c_str(), "%u %u", &wa, &wb);
  if (want2 < 0) want2 = 0;
  // Both readers of two numbers: over the text alone, and padded.
  for (auto* two : {&ours_two, &ours_two_padded}) {
    const char* const which = two == &ours_two ? "" : "padded: ";
    unsigned ga = 7, gb = 7;
    EXPECT_EQ(two(text, ga, gb), want2) << which << '"' << text << '"';
    if (want2 >= 1) {
      EXPECT_EQ(ga, wa) << which << '"' << text << '"';
    }
    if (want2 == 2) {
      EXPECT_EQ(gb, wb) << which << '"' << text << '"';
    }
  }
}

TEST(NumberReader, AgreesWithSscanfOnTheInterestingForms) {
  const char* cases[] = {
      "", " ", "0", "1", "12abc", "  \t\v\f\r\n42", "+5", "-1", "-5", "-0", "+", "-", "+-5", "- 5", "x1",
      "4294967295", "4294967296", "4294967297", "18446744073709551615", "18446744073709551616",
      "99999999999999999999999", "-99999999999999999999999", "-18446744073709551615", "-4294967296",
      "000000000000000000000000012", "1 2", "1,2", "1\t\t2 3", "1 -2", "1 +2", "1 x", "1 ", "7 8 view .LVU3",
      "0x10", "1e5", "\xb2", ("1\xa0" "2"), "12 4294967296", " -1 -1",
      // Word-wide reads: one to eight digits, at and across the word's end,
      // bytes just past '9' and '0', a digit beyond the text's end.
      "7", "12 345", "1234567 7654321", "12345678 1", "1 12345678", "9999999 0000000", "0000001 8",
      "123456789 987654321", "1:2", "1/2", " 3\x80", "\xb0", "12\x39\x3a"};
  for (const char* c : cases) expect_like_sscanf(c);
}

TEST(NumberReader, AgreesWithSscanfOnRandomText) {
  std::mt19937 rng(20261222);
  const std::string alphabet = "0123456789+- \t\v\f\r\nx.\"9";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int len = static_cast<int>(rng() % 30);
    for (int k = 0; k < len; ++k) text += alphabet[rng() % alphabet.size()];
    expect_like_sscanf(text);
  }
}

TEST(NumberReader, StopsAtTheEndOfTheRangeGiven) {
  // `.file 12"name"`: the number is read only up to the opening quote.
  const std::string text = "12\"34\"";
  std::uint32_t v = 0;
  const char* after = nullptr;
  ASSERT_TRUE(read_number(text.c_str(), text.c_str() + 2, v, after));
  EXPECT_EQ(v, 12u);
  EXPECT_FALSE(read_number(text.c_str() + 2, text.c_str() + 2, v, after));
}

}  // namespace
}  // namespace weavasm
