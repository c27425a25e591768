// The listing cache: --cache's values, a listing kept and found while its
// inputs are as they were, compiled again once one is touched or changed,
// not kept when an input changed during its compile, and the cap.
#include "compiler/listing_cache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <time.h>

#include <string>
#include <vector>

#include "io/file_store.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

TEST(CacheSetting, ReadsOffOnAndSizes) {
  const struct {
    const char* text;
    bool ok, on;
    std::uint64_t cap;
  } cases[] = {
      {"off", true, false, 1u << 30}, {"on", true, true, 1u << 30}, {"500M", true, true, 500u << 20},
      {"2G", true, true, 2ull << 30}, {"64K", true, true, 64u << 10}, {"4096", true, true, 4096},
      {"0", false, true, 0},          {"", false, true, 0},           {"5T", false, true, 0},
      {"M", false, true, 0},          {"OFF", false, true, 0},        {"-1", false, true, 0},
  };
  for (const auto& c : cases) {
    CacheSetting s;
    EXPECT_EQ(parse_cache_setting(c.text, s), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(s.on, c.on) << c.text;
    EXPECT_EQ(s.cap, c.cap) << c.text;
  }
}

TEST(CommandKey, TellsCommandsDirectoriesAndCompilersApart) {
  ScratchDir dir;
  const std::string k = command_key({"cc", "-O2", "-S", "a.c"}, "/w");
  EXPECT_EQ(k.size(), 64u);
  EXPECT_EQ(command_key({"cc", "-O2", "-S", "a.c"}, "/w"), k);
  EXPECT_NE(command_key({"cc", "-O1", "-S", "a.c"}, "/w"), k);
  EXPECT_NE(command_key({"cc", "-O2", "-S", "a.c"}, "/v"), k);
  // The compiler's identity: another file of that name is another key.
  write_file("mycc", "#!/bin/sh\n");
  ::chmod("mycc", 0755);
  const std::string mine = command_key({"./mycc", "-S", "a.c"}, dir.path());
  write_file("mycc", "#!/bin/sh\n# another\n");
  EXPECT_NE(command_key({"./mycc", "-S", "a.c"}, dir.path()), mine);
}

// Sets a file's time `seconds` back, as if written then.
void age(const std::string& name, int seconds) {
  struct timespec t[2];
  ::clock_gettime(CLOCK_REALTIME, &t[0]);
  t[0].tv_sec -= seconds;
  t[1] = t[0];
  ::utimensat(AT_FDCWD, name.c_str(), t, 0);
}

struct Kept {
  ScratchDir dir;
  CacheSetting setting;
  std::string key = std::string(64, 'a');
  Kept() {
    setting.dir = dir.path() + "/cache";
    write_file("a.c", "#include \"a.h\"\n");
    write_file("a.h", "int x;\n");
    write_file("a.s", "\tret\n");
    age("a.c", 10);
    age("a.h", 10);
  }
  std::string store(ListingCache& cache) {
    return cache.store(key, dir.path() + "/a.c", "a.s", {dir.path() + "/a.c", dir.path() + "/a.h"},
                       platform::now_ns());
  }
};

TEST(ListingCache, FoundWhileTheInputsAreAsTheyWere) {
  Kept k;
  ListingCache cache(k.setting);
  ASSERT_TRUE(cache.on());
  EXPECT_EQ(cache.find(k.key), "");
  const std::string kept = k.store(cache);
  ASSERT_NE(kept, "");
  EXPECT_EQ(read_file(kept), "\tret\n");
  EXPECT_EQ(cache.find(k.key), kept);
  EXPECT_EQ(cache.find(std::string(64, 'b')), "");
  EXPECT_EQ(cache.inputs_of(k.key), (std::vector<std::string>{k.dir.path() + "/a.c", k.dir.path() + "/a.h"}));
  EXPECT_EQ(cache.includers(k.dir.path() + "/a.h"), std::vector<std::string>{k.dir.path() + "/a.c"});
  EXPECT_TRUE(cache.includers(k.dir.path() + "/b.h").empty());
}

TEST(ListingCache, AnInputTouchedChangedOrGoneIsNoListing) {
  const char* const ways[] = {"touched", "changed", "gone"};
  for (const char* way : ways) {
    Kept k;
    ListingCache cache(k.setting);
    ASSERT_NE(k.store(cache), "") << way;
    const std::string header = k.dir.path() + "/a.h";
    if (std::string(way) == "touched") platform::mark_used(header);
    if (std::string(way) == "changed") write_file("a.h", "int y;\n");
    if (std::string(way) == "gone") platform::remove_file(header);
    EXPECT_EQ(cache.find(k.key), "") << way;
  }
}

TEST(ListingCache, NotKeptWhenAnInputChangedDuringTheCompile) {
  Kept k;
  ListingCache cache(k.setting);
  const std::int64_t started = platform::now_ns();
  write_file("a.h", "int z;\n");  // after the compile began
  EXPECT_EQ(cache.store(k.key, k.dir.path() + "/a.c", "a.s", {k.dir.path() + "/a.c", k.dir.path() + "/a.h"}, started),
            "");
  EXPECT_EQ(cache.find(k.key), "");
}

// Stamped a tick at a time, a file written just before the compile began
// may bear the start's time: its state from before tells it was not changed.
TEST(ListingCache, KeptWhenAnInputsStateFromBeforeTheCompileIsItsState) {
  Kept k;
  ListingCache cache(k.setting);
  write_file("a.h", "int w;\n");
  const std::string header = k.dir.path() + "/a.h";
  platform::FileInfo state;
  ASSERT_TRUE(platform::file_state(header, state));
  const std::int64_t started = state.mtime_ns;  // the same tick
  const std::vector<std::string> inputs{k.dir.path() + "/a.c", header};
  EXPECT_EQ(cache.store(k.key, k.dir.path() + "/a.c", "a.s", inputs, started), "");
  const std::string kept = cache.store(k.key, k.dir.path() + "/a.c", "a.s", inputs, started, {{header, state}});
  EXPECT_NE(kept, "");
  EXPECT_EQ(cache.find(k.key), kept);
  // A state from before that is not the state now: changed meanwhile.
  platform::FileInfo other = state;
  other.ctime_ns -= 1;
  EXPECT_EQ(cache.store(std::string(64, 'c'), k.dir.path() + "/a.c", "a.s", inputs, started, {{header, other}}), "");
}

TEST(ListingCache, OffKeepsNothing) {
  Kept k;
  k.setting.on = false;
  ListingCache cache(k.setting);
  EXPECT_FALSE(cache.on());
  EXPECT_EQ(k.store(cache), "");
  EXPECT_FALSE(file_exists("cache"));
}

TEST(ListingCache, PastItsCapTheOldestGo) {
  Kept k;
  k.setting.cap = 3000;  // two listings of 1000 bytes and their manifests
  write_file("a.s", std::string(1000, 'x'));
  ListingCache cache(k.setting);
  std::vector<std::string> kept;
  for (char c : {'1', '2', '3'}) {
    k.key = std::string(64, c);
    kept.push_back(cache.store(k.key, k.dir.path() + "/a.c", "a.s", {k.dir.path() + "/a.c"}, platform::now_ns()));
    ASSERT_NE(kept.back(), "");
  }
  std::uint64_t total = 0;
  for (const platform::StoredFile& f : platform::files_in(k.setting.dir)) total += static_cast<std::uint64_t>(f.size);
  EXPECT_LE(total, k.setting.cap);
  EXPECT_EQ(cache.find(std::string(64, '3')), kept[2]);
  EXPECT_EQ(cache.find(std::string(64, '1')), "");
  // What is not the cache's own stays.
  write_file(k.setting.dir + "/notes.txt", std::string(5000, 'n'));
  k.key = std::string(64, '4');
  cache.store(k.key, k.dir.path() + "/a.c", "a.s", {k.dir.path() + "/a.c"}, platform::now_ns());
  EXPECT_TRUE(file_exists(k.setting.dir + "/notes.txt"));
}

// Another run may be reading a listing found: finding it again leaves its
// state (size and times) as it was, or that run fails as reading a file
// that changed under it.
TEST(ListingCache, FindingAListingLeavesItAsItWas) {
  Kept k;
  ListingCache cache(k.setting);
  const std::string kept = k.store(cache);
  ASSERT_NE(kept, "");
  age(kept, 100);
  platform::FileInfo before, after;
  ASSERT_TRUE(platform::file_state(kept, before));
  EXPECT_EQ(cache.find(k.key), kept);
  ASSERT_TRUE(platform::file_state(kept, after));
  EXPECT_TRUE(after.same_state(before));
}

// Past the cap, what was used longest ago goes: a listing found lately
// stays, though it was stored first.
TEST(ListingCache, PastItsCapAListingFoundLatelyStays) {
  Kept k;
  write_file("a.s", std::string(1000, 'x'));
  std::vector<std::string> kept;
  {
    ListingCache cache(k.setting);  // no cap to speak of
    int back = 300;
    for (char c : {'1', '2'}) {
      k.key = std::string(64, c);
      kept.push_back(cache.store(k.key, k.dir.path() + "/a.c", "a.s", {k.dir.path() + "/a.c"}, platform::now_ns()));
      ASSERT_NE(kept.back(), "");
      age(kept.back(), back);
      age(k.setting.dir + "/" + k.key + ".m", back);
      back -= 100;
    }
  }
  // Room for a little less than three listings and their manifests: the
  // third makes one go, and no more.
  std::uint64_t total = 0;
  for (const platform::StoredFile& f : platform::files_in(k.setting.dir)) total += static_cast<std::uint64_t>(f.size);
  k.setting.cap = total / 2 * 29 / 10;
  ListingCache cache(k.setting);
  EXPECT_EQ(cache.find(std::string(64, '1')), kept[0]);  // used now
  k.key = std::string(64, '3');
  ASSERT_NE(cache.store(k.key, k.dir.path() + "/a.c", "a.s", {k.dir.path() + "/a.c"}, platform::now_ns()), "");
  EXPECT_EQ(cache.find(std::string(64, '1')), kept[0]);
  EXPECT_EQ(cache.find(std::string(64, '2')), "");
  EXPECT_NE(cache.find(std::string(64, '3')), "");
}

}  // namespace
}  // namespace weavasm
