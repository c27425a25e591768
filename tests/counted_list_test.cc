#include "index/counted_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace weavasm {
namespace {

TEST(CountedList, ElementsKeepTheirPlaceWhileTheListGrows) {
  CountedList<std::string, 4> list;
  std::vector<std::string*> where;
  for (int i = 0; i < 100; ++i) where.push_back(&list.emplace_back(std::to_string(i)));
  ASSERT_EQ(list.item_count(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(where[static_cast<std::size_t>(i)], &list[static_cast<std::size_t>(i)]);
    EXPECT_EQ(list[static_cast<std::size_t>(i)], std::to_string(i));
  }
  EXPECT_EQ(list[99], "99");
}

struct Throws {
  explicit Throws(bool fail, std::uint64_t v = 0) : value(v), check(~v) {
    if (fail) throw 42;
  }
  std::uint64_t value;
  std::uint64_t check;
};

// Appends `n` elements, failing once before each of `fail_at` (an append
// that throws), and checks each element where the list says it is.
template <std::size_t ChunkSize>
void append_and_check(std::size_t n, const std::vector<std::size_t>& fail_at) {
  CountedList<Throws, ChunkSize> list;
  std::vector<Throws*> where;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t f : fail_at) {
      if (f == i) {
        EXPECT_THROW(list.emplace_back(true), int);
      }
    }
    where.push_back(&list.emplace_back(false, i));
  }
  ASSERT_EQ(list.item_count(), n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(where[i], &list[i]) << i;
    ASSERT_EQ(list[i].value, i);
    ASSERT_EQ(list[i].check, ~std::uint64_t{i});
  }
}

TEST(CountedList, FailedAppendLeavesTheListAsItWas) {
  CountedList<Throws, 2> list;
  list.emplace_back(false);
  list.emplace_back(false);
  EXPECT_THROW(list.emplace_back(true), int);
  EXPECT_EQ(list.item_count(), 2u);
  // The element after a failed append that made a chunk goes in that chunk.
  Throws& third = list.emplace_back(false, 3);
  EXPECT_EQ(list.item_count(), 3u);
  EXPECT_EQ(&third, &list[2]);
  append_and_check<2>(9, {0, 2, 3, 8});
  append_and_check<4096>(3 * 4096 + 1, {4095, 4096, 8192, 3 * 4096});
}

}  // namespace
}  // namespace weavasm
