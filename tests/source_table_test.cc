#include "index/source_table.h"

#include <gtest/gtest.h>

namespace weavasm {
namespace {

TEST(SourceTable, EmptyTableFindsNothing) {
  SourceTable t;
  EXPECT_EQ(t.find_source_file(1), nullptr);
  EXPECT_EQ(t.find_source_file(0), nullptr);
}

TEST(SourceTable, EarliestRecordWithANumberDecides) {
  SourceTable t;
  SourceFile& a = t.append(1, "a.c", false);
  t.append(1, "b.c", false);
  t.append(2, "<built-in>", true);
  t.append(2, "c.c", false);
  t.append(3, "d.c", false);
  EXPECT_EQ(t.item_count(), 5u);
  EXPECT_EQ(t.find_source_file(1), &a);
  EXPECT_EQ(t.find_source_file(2), nullptr);  // built-in first: not found
  ASSERT_NE(t.find_source_file(3), nullptr);
  EXPECT_EQ(t.find_source_file(3)->name, "d.c");
  EXPECT_EQ(t.find_source_file(0), nullptr);
  EXPECT_EQ(t.find_source_file(4), nullptr);
}

TEST(SourceTable, RecordsStartUnreferencedAndUncached) {
  SourceTable t;
  SourceFile& r = t.append(7, "<built-in>", true);
  EXPECT_EQ(r.first_src_line, 0u);
  EXPECT_TRUE(r.line_offsets.empty());
  EXPECT_FALSE(r.fi.attached());
}

}  // namespace
}  // namespace weavasm
