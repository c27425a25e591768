#include "index/counted_list.h"

#include <gtest/gtest.h>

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
  explicit Throws(bool fail) {
    if (fail) throw 42;
  }
};

TEST(CountedList, FailedAppendLeavesTheListAsItWas) {
  CountedList<Throws, 2> list;
  list.emplace_back(false);
  list.emplace_back(false);
  EXPECT_THROW(list.emplace_back(true), int);
  EXPECT_EQ(list.item_count(), 2u);
  list.emplace_back(false);
  EXPECT_EQ(list.item_count(), 3u);
}

}  // namespace
}  // namespace weavasm
