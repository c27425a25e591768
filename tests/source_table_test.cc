/*
 * Pins down how a SourceTable turns file numbers into record positions, and how a LocMark keeps
 * its line number. The table tests append records and then look numbers up: find_source_file
 * answers with the record's position in append order, counted from 0, or with not_found for a
 * built-in, missing or unknown number.
 */
#include "index/source_table.h"

#include <gtest/gtest.h>

namespace weavasm {
namespace {

constexpr std::size_t not_found = SourceTable::not_found;

TEST(SourceTable, EmptyTableFindsNothing) {
  SourceTable t;
  EXPECT_EQ(t.find_source_file(1), not_found);
  EXPECT_EQ(t.find_source_file(0), not_found);
}

TEST(SourceTable, EachNumberHasOneRecord) {
  SourceTable t;
  EXPECT_FALSE(t.has_record(1));
  t.append(1, "a.c", false);
  t.append(2, "<built-in>", true);
  t.append(3, "d.c", false);
  t.mark_missing(4);
  t.mark_missing(3);  // has a record: stays found
  // Three appends make three records; mark_missing(4) notes the number without adding one.
  EXPECT_EQ(t.item_count(), 3u);
  EXPECT_TRUE(t.has_record(1));
  EXPECT_TRUE(t.has_record(2));
  EXPECT_FALSE(t.has_record(4));
  EXPECT_EQ(t.find_source_file(1), 0u);
  EXPECT_EQ(t.find_source_file(2), not_found);  // built-in: not found
  EXPECT_TRUE(t.is_builtin(2));
  ASSERT_EQ(t.find_source_file(3), 2u);
  EXPECT_EQ(t[2].name, "d.c");
  EXPECT_EQ(t.find_source_file(4), not_found);
  EXPECT_TRUE(t.is_missing(4));
  EXPECT_FALSE(t.is_missing(3));
  EXPECT_EQ(t.find_source_file(0), not_found);
  EXPECT_EQ(t.find_source_file(5), not_found);
}

TEST(SourceTable, LargeNumbersAreFoundLikeSmallOnes) {
  SourceTable t;
  // Appended out of numeric order, so a position cannot pass for a rank: 4294967295 sits at 0 and
  // 7 at 3. The two numbers around 1 << 20 are neighbours and must stay apart.
  for (std::uint32_t n : {4294967295u, 1u << 20, (1u << 20) - 1, 7u}) t.append(n, "f.c", false);
  t.append(4294967294u, "<built-in>", true);
  EXPECT_EQ(t.find_source_file(4294967295u), 0u);
  EXPECT_EQ(t.find_source_file(1u << 20), 1u);
  EXPECT_EQ(t.find_source_file((1u << 20) - 1), 2u);
  EXPECT_EQ(t.find_source_file(7), 3u);
  EXPECT_EQ(t.find_source_file(4294967294u), not_found);
  EXPECT_EQ(t.find_source_file(8), not_found);
}

TEST(LocMark, LineNumbersPast32BitsAreKept) {
  // The narrowed line keeps the low 32 bits: 4294967296 + 17 gives an asm_line() of 17, and (1 <<
  // 47) + 3 gives 3.
  for (const std::uint64_t line : {std::uint64_t{1}, std::uint64_t{4294967295}, std::uint64_t{4294967296} + 17,
                                   (std::uint64_t{1} << 47) + 3}) {
    const LocMark m(line, 2, 3, true);
    EXPECT_EQ(m.line(), line);
    EXPECT_EQ(m.asm_line(), static_cast<std::uint32_t>(line));  // as messages print it
    EXPECT_EQ(m.file_index, 2u);
    EXPECT_EQ(m.src_line, 3u);
    EXPECT_TRUE(m.backward);
  }
}

TEST(SourceTable, RecordsStartUnreferenced) {
  SourceTable t;
  SourceFile& r = t.append(7, "<built-in>", true);
  EXPECT_EQ(r.first_src_line, 0u);
  EXPECT_EQ(r.source, nullptr);
}

}  // namespace
}  // namespace weavasm
