// libFuzzer target: the whole tool on an arbitrary listing and sources, every
// job it has.
//
// The input is split at the separator line "%%%%": the first part is the
// listing x.s, the next two (if present) the source files a.c and b.c, a
// fourth (if present) holds on its first line the pattern for --function
// (without one, the name of the listing's first label), and a fifth (if
// present) is an optimisation record, r.rec, in any of its formats. Each run happens in
// a scratch directory of the process's own. Checked, beyond no crash, leak,
// undefined behaviour or hang:
//   - the annotation, as it is and with --dwarf5 --no-repeat --demangle:
//     status 0, and the listing written holds every input line, in order,
//     carriage returns aside, once the tool's "#; " lines (and the #APP and
//     #NO_APP around them, where it adds those) are removed;
//   - --list-functions, --summary, --view, --html: status 0; every line of
//     the view that is not a comment is a line of the listing (or, for a
//     label the view leaves out, the code after it on its line, up to a
//     NUL as the model reads lines);
//   - --json: status 0, and the map parses as JSON (simdjson), as does the
//     data the page carries;
//   - --function: status 0, or 1 with a message; --html with it the same,
//     and its page's data JSON; --view in colour the view once its escapes
//     are gone;
//   - --at (as a view, and as JSON with the view) and --at-asm: status 0
//     (and JSON that parses), or 1 with a message;
//   - --diff of the listing with itself: status 0 and nothing written; with
//     a copy in which one instruction of a function the map lists is
//     replaced: status 1;
//   - with a record, --remarks=r.rec: the annotation as above (its remarks
//     are "#; " lines), --view, --summary and --html status 0, the map and
//     the page's data JSON, and --diff of the listing with itself, the
//     record on both sides, status 0 and nothing written.
// The reports and the diff read .file and .loc as current assemblers do
// when the listing has a file 0 (as such listings do), else as older ones.
#include <unistd.h>

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "driver/run.h"
#include "functions/listing_model.h"
#include "tests/kept_lines.h"

namespace {

// A check that failed: which one, for whoever reads the crash report.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "weavasm_fuzz: %s\n", what);
  std::abort();
}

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

// A stream the tool writes to and the target reads back, emptied per run.
class Stream {
 public:
  Stream() : f_(std::tmpfile()) {
    if (!f_) std::abort();
  }
  std::FILE* fresh() {
    std::rewind(f_);
    if (ftruncate(fileno(f_), 0) != 0) std::abort();
    return f_;
  }
  std::string text() {
    std::fflush(f_);
    std::rewind(f_);
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  std::FILE* f_;
};

struct Outcome {
  int status;
  std::string out, err;
};

Outcome run_tool(std::vector<std::string> args) {
  static Stream out, err;
  // WEAVASM_FUZZ_TRACE=1 names each run, to tell which one a finding is in.
  static const bool trace = std::getenv("WEAVASM_FUZZ_TRACE") != nullptr;
  args.insert(args.begin(), "weavasm");
  if (trace) {
    for (const std::string& a : args) std::fprintf(stderr, "%s ", a.c_str());
    std::fprintf(stderr, "\n");
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const int status = weavasm::run(static_cast<int>(args.size()), argv.data(), out.fresh(), err.fresh());
  return Outcome{status, out.text(), err.text()};
}

// The listing's lines as the tool counts them: split at line feeds, a
// final one giving no line of its own.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string without_returns(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

bool parses(simdjson::dom::parser& parser, const std::string& json) {
  simdjson::dom::element doc;
  return !parser.parse(json).get(doc);
}

// The name before the first line that is a label, for a pattern.
std::string first_label(const weavasm::Dialect& dialect, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::string_view name, rest;
    if (weavasm::classify_line(dialect, line.data(), line.data() + line.size(), name, rest) == weavasm::LineKind::label &&
        !name.empty())
      return std::string(name);
  }
  return "main";
}

// A copy of the listing with the first instruction line of a function the
// map lists with instructions replaced by another instruction; empty when
// there is none. (Every instruction line of a function's range is its code:
// past its .cfi_endproc too, when its .size ends the range.)
std::string changed_copy(const weavasm::Dialect& dialect, simdjson::dom::parser& parser, const std::string& json,
                         const std::vector<std::string>& lines) {
  simdjson::dom::element doc;
  if (parser.parse(json).get(doc)) std::abort();
  simdjson::dom::array functions;
  if (doc["functions"].get_array().get(functions)) std::abort();
  for (simdjson::dom::element f : functions) {
    std::uint64_t first = 0, last = 0, insns = 0;
    if (f["first"].get_uint64().get(first) || f["last"].get_uint64().get(last) || f["insns"].get_uint64().get(insns))
      std::abort();
    if (insns == 0) continue;
    for (std::uint64_t n = first; n >= 1 && n <= last && n <= lines.size(); ++n) {
      const std::string& line = lines[n - 1];
      std::string_view name, rest;
      const weavasm::LineKind kind = weavasm::classify_line(dialect, line.data(), line.data() + line.size(), name, rest);
      if (kind != weavasm::LineKind::instruction) continue;
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos) continue;
      const bool is_ud2 = line.compare(start, 3, "ud2") == 0;
      std::string copy;
      for (std::size_t i = 0; i < lines.size(); ++i)
        copy += (i + 1 == n ? line.substr(0, start) + (is_ud2 ? "int3" : "ud2") : lines[i]) + "\n";
      return copy;
    }
  }
  return std::string();
}

void check_reports(const std::string& x, const std::string& pattern) {
  static simdjson::dom::parser parser;
  const bool modern = x.find(".file 0") != std::string::npos || x.find(".file\t0") != std::string::npos;
  const auto with_mode = [modern](std::vector<std::string> args) {
    if (modern) args.insert(args.begin(), "--dwarf5");
    return args;
  };
  const std::vector<std::string> lines = lines_of(x);
  // The syntax the tool reads the listing in: the one its first lines show.
  const weavasm::Dialect& dialect = weavasm::sniff_dialect(std::string_view(x).substr(0, 64 * 1024));

  if (run_tool(with_mode({"--list-functions", "x.s"})).status != 0) fail("--list-functions failed");
  if (run_tool(with_mode({"--summary", "-C", "x.s"})).status != 0) fail("--summary failed");

  const Outcome map = run_tool(with_mode({"--json=-", "x.s"}));
  if (map.status != 0 || !parses(parser, map.out)) fail("--json failed, or wrote no JSON");

  // The view's lines come from the listing, less its carriage returns.
  const Outcome view = run_tool(with_mode({"--view", "-o", "-", "x.s"}));
  if (view.status != 0) fail("--view failed");
  std::unordered_set<std::string> known;
  for (const std::string& line : lines) {
    known.insert(without_returns(line));
    // The code after a label, as the model reads it: a NUL ends a line.
    const std::string plain = without_returns(line.substr(0, line.find('\0')));
    for (std::size_t colon = plain.find(':'); colon != std::string::npos; colon = plain.find(':', colon + 1)) {
      const std::size_t code = plain.find_first_not_of(" \t", colon + 1);
      if (code != std::string::npos) known.insert("\t" + plain.substr(code));
    }
  }
  // Its own lines are comments in the listing's syntax.
  const std::string own(dialect.view_comment);
  for (const std::string& line : lines_of(view.out))
    if (line.compare(0, own.size(), own) != 0 && known.count(line) == 0) fail("--view showed a line the listing does not have");

  // The questions of one line: an answer in JSON, or a message.
  for (const std::vector<std::string>& ask :
       {std::vector<std::string>{"--at=a.c:2", "--view", "--json=-", "x.s"}, {"--at=a.c:1", "-o", "-", "x.s"},
        {"--at-asm=" + std::to_string(lines.size() / 2 + 1), "--json=-", "x.s"}}) {
    const Outcome answer = run_tool(with_mode(ask));
    if (answer.status == 0 ? ask[ask.size() - 2] == "--json=-" && !parses(parser, answer.out)
                           : answer.status != 1 || answer.err.empty())
      fail("--at or --at-asm failed without a message, or wrote no JSON");
  }

  const Outcome chosen = run_tool(with_mode({"--function=" + pattern, "-o", "-", "x.s"}));
  if (!(chosen.status == 0 || (chosen.status == 1 && !chosen.err.empty()))) fail("--function failed without a message");

  // In colour, the view is the same text once the escapes are gone (the
  // listing's own, if it has any, go from both).
  const auto without_escapes = [](const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      std::size_t j = i + 2;
      if (s[i] == '\033' && i + 1 < s.size() && s[i + 1] == '[') {
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
        if (j < s.size() && s[j] == 'm') {
          i = j;
          continue;
        }
      }
      out += s[i];
    }
    return out;
  };
  const Outcome colored = run_tool(with_mode({"--view", "--color=always", "x.s"}));
  if (colored.status != 0 || without_escapes(colored.out) != without_escapes(view.out))
    fail("--view in colour is not the view");

  // The page, and the page of the functions chosen: their data is JSON.
  const std::string open = "<script type=\"application/json\" id=\"weavasm-data\">";
  const auto check_page = [&](const std::vector<std::string>& args) {
    std::remove("p.html");
    const Outcome made = run_tool(with_mode(args));
    if (made.status != 0) return made.status;
    const std::string page = read_all("p.html");
    const std::size_t data = page.find(open);
    const std::size_t end = data == std::string::npos ? data : page.find("</script>", data);
    if (end == std::string::npos || !parses(parser, page.substr(data + open.size(), end - data - open.size()))) {
      write_all("failed-page.html", page);  // beside the crash's input, for its reader
      fail("the page's data is no JSON");
    }
    return 0;
  };
  if (check_page({"--html=p.html", "x.s"}) != 0) fail("--html failed");
  if (check_page({"--html=p.html", "--function=" + pattern, "x.s"}) != chosen.status)
    fail("--html with --function ends otherwise than --function");

  const Outcome same = run_tool(with_mode({"--diff", "x.s", "x.s"}));
  if (same.status != 0 || !same.out.empty()) fail("the listing differs from itself");
  const std::string copy = changed_copy(dialect, parser, map.out, lines);
  if (!copy.empty()) {
    write_all("y.s", copy);
    if (run_tool(with_mode({"--diff", "x.s", "y.s"})).status != 1) fail("a changed instruction is no difference");
  }
}

void check_remarks(const std::string& x, bool wraps) {
  static simdjson::dom::parser parser;
  const bool modern = x.find(".file 0") != std::string::npos || x.find(".file\t0") != std::string::npos;
  const auto with_mode = [modern](std::vector<std::string> args) {
    if (modern) args.insert(args.begin(), "--dwarf5");
    args.insert(args.begin(), "--remarks=r.rec");
    return args;
  };
  std::remove("x.sss");
  if (run_tool(with_mode({"--remarks=all", "x.s"})).status != 0) fail("--remarks failed");
  const bool unwrapped = wraps && modern;
  std::vector<std::string> want = weavasm::testing::kept_lines(x, unwrapped);
  want.emplace_back();
  if (weavasm::testing::kept_lines(read_all("x.sss"), unwrapped) != want) fail("--remarks lost a line of the listing");
  if (run_tool(with_mode({"--view", "-o", "-", "x.s"})).status != 0) fail("--view --remarks failed");
  if (run_tool(with_mode({"--summary", "x.s"})).status != 0) fail("--summary --remarks failed");
  const Outcome map = run_tool(with_mode({"--json=-", "x.s"}));
  if (map.status != 0 || !parses(parser, map.out)) fail("--json --remarks failed, or wrote no JSON");
  std::remove("p.html");
  if (run_tool(with_mode({"--html=p.html", "x.s"})).status != 0) fail("--html --remarks failed");
  const std::string page = read_all("p.html");
  const std::string open = "<script type=\"application/json\" id=\"weavasm-data\">";
  const std::size_t data = page.find(open);
  const std::size_t end = data == std::string::npos ? data : page.find("</script>", data);
  if (end == std::string::npos || !parses(parser, page.substr(data + open.size(), end - data - open.size())))
    fail("the page's data with remarks is no JSON");
  const Outcome same = run_tool(with_mode({"--diff", "--remarks=r.rec", "x.s", "x.s"}));
  if (same.status != 0 || !same.out.empty()) fail("the listing's remarks differ from themselves");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/weavasm-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::string parts[5];
  bool has_record = false;
  std::size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    has_record = i == 4;
    const std::size_t sep = i < 4 ? in.find(separator, at) : std::string::npos;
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

  std::string pattern = parts[3].substr(0, parts[3].find('\n'));
  if (pattern.empty()) pattern = first_label(weavasm::sniff_dialect(std::string_view(x).substr(0, 64 * 1024)), lines_of(x));
  check_reports(x, pattern);
  if (has_record) {
    write_all("r.rec", parts[4]);
    check_remarks(x, wraps);
  }
  return 0;
}
