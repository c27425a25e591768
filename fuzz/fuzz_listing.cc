// libFuzzer target: the whole tool on an arbitrary listing and sources.
//
// The input is split at the separator line "%%%%": the first part is the
// listing x.s, the next two (if present) the source files a.c and b.c. Each
// run happens in a scratch directory of its own process. The tool runs twice:
// as it is, and with --dwarf5 --no-repeat --demangle. Checked: each run ends
// with status 0 and the listing written holds every input line, in order,
// carriage returns aside, once the tool's "#; " lines (and the #APP and
// #NO_APP around them, where it adds those) are removed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/kept_lines.h"

namespace {

const char separator[] = "\n%%%%\n";

void write_all(const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

std::string read_all(const char* name) {
  std::string out;
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/weavasm-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t sep = i < 2 ? in.find(separator, at) : std::string::npos;
    parts[i] = in.substr(at, sep == std::string::npos ? std::string::npos : sep - at);
    if (sep == std::string::npos) break;
    at = sep + sizeof separator - 1;
  }
  write_all("x.s", parts[0]);
  write_all("a.c", parts[1]);
  write_all("b.c", parts[2]);

  static std::FILE* sink = std::fopen("/dev/null", "w");
  // With --dwarf5, a listing that begins with a #NO_APP line gets its blocks
  // between #APP and #NO_APP.
  const std::string& x = parts[0];
  const bool wraps = x.compare(0, 7, "#NO_APP") == 0 && (x.size() == 7 || std::strchr("\n\r \t", x[7]));
  const char* plain[] = {"weavasm", "x.s", nullptr};
  const char* options[] = {"weavasm", "--dwarf5", "--no-repeat", "-C", "x.s", nullptr};
  for (const auto& argv : {std::vector<const char*>(plain, plain + 2), std::vector<const char*>(options, options + 5)}) {
    const bool unwrapped = wraps && argv.size() == 5;
    std::vector<std::string> want = weavasm::testing::kept_lines(x, unwrapped);
    want.emplace_back();  // every line the tool writes ends with a line feed
    std::remove("x.sss");
    if (weavasm::run(static_cast<int>(argv.size()), argv.data(), sink, sink) != 0) std::abort();
    // The input listing, without what the tool added, comes back whole.
    if (weavasm::testing::kept_lines(read_all("x.sss"), unwrapped) != want) std::abort();
  }
  return 0;
}
