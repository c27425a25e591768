// The remarks floor: the readers of the three record formats on small
// records written from the formats, the same records cut into pieces of
// every size and read on several threads, malformed and truncated records,
// the filters, the duplicates, the inlining chains, the records beside a
// listing, and the records gcc and clang write here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "io/parallel.h"
#include "io/process.h"
#include "remarks/record_place.h"
#include "remarks/record_reader.h"
#include "remarks/remark_filter.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

// What a test expects of one remark.
struct Want {
  // The fields stand in the order in which both describe functions write them. A remark without a
  // place is expected with an empty file and zeros for line and column.
  RemarkKind kind;
  std::string file;
  std::uint32_t line, column;
  std::string pass, name, function, message;
};

// Both overloads must write the same layout, because expect_remarks compares their strings and not
// the fields. In return a failed test shows whole remarks that can be read side by side.
std::string describe(const Remark& r) {
  return std::string(kind_name(r.kind)) + " " + std::string(r.file.view()) + ":" + std::to_string(r.line) + ":" +
         std::to_string(r.column) + " " + std::string(r.pass.view()) + " [" + std::string(r.name.view()) + "] {" +
         std::string(r.function.view()) + "} " + std::string(r.message.view());
}

std::string describe(const Want& w) {
  return std::string(kind_name(w.kind)) + " " + w.file + ":" + std::to_string(w.line) + ":" + std::to_string(w.column) +
         " " + w.pass + " [" + w.name + "] {" + w.function + "} " + w.message;
}

// The lists are compared as a whole, so the number and the order of the remarks are checked along
// with their contents.
void expect_remarks(const RemarkSet& set, const std::vector<Want>& want) {
  std::vector<std::string> got, expected;
  for (const Remark& r : set.remarks()) got.push_back(describe(r));
  for (const Want& w : want) expected.push_back(describe(w));
  EXPECT_EQ(got, expected);
}

std::string gzip(const std::string& bytes) {
  z_stream zs{};
  // The 15 asks for the largest window, and the 16 added to it makes zlib write a gzip header and
  // trailer instead of its own.
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflate is called once with Z_FINISH and has to find room for everything, or it would not
  // return Z_STREAM_END. The buffer is therefore made as large as the bound, and is cut down to
  // total_out afterwards.
  std::string out(deflateBound(&zs, bytes.size()) + 64, '\0');
  // zlib's next_in is not const in its usual form, hence the cast; deflate only reads the input.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The pool ends with this call, so whatever is returned has to stand without its threads. Tests
// that do not care about cutting take the two workers and the default options.
RecordRead read(const std::string& name, std::size_t workers = 2, RecordOptions options = RecordOptions()) {
  WorkerPool pool(workers);
  return read_record(name, pool, options);
}

// ---- clang's YAML ----------------------------------------------------------

// Written as clang 14 writes its records: a tag per kind, the keys in its
// order, flow mappings for places, Args as one-key mappings.
const char clang_yaml[] =
    "--- !Passed\n"
    "Pass:            loop-vectorize\n"
    "Name:            Vectorized\n"
    "DebugLoc:        { File: v.c, Line: 4, Column: 3 }\n"
    "Function:        add\n"
    "Args:\n"
    "  - String:          'vectorized loop (vectorization width: '\n"
    "  - VectorizationFactor: '4'\n"
    "  - String:          ', interleaved count: '\n"
    "  - InterleaveCount: '2'\n"
    "  - String:          ')'\n"
    "...\n"
    "--- !Missed\n"
    "Pass:            inline\n"
    "Name:            NeverInline\n"
    "DebugLoc:        { File: v.c, Line: 9, Column: 33 }\n"
    "Function:        use\n"
    "Args:\n"
    "  - String:          ''''\n"
    "  - Callee:          keep\n"
    "    DebugLoc:        { File: v.c, Line: 2, Column: 0 }\n"
    "  - String:          ''' not inlined into '''\n"
    "  - Caller:          use\n"
    "    DebugLoc:        { File: v.c, Line: 9, Column: 0 }\n"
    "  - String:          ''' because it should never be inlined '\n"
    "  - String:          '(cost=never)'\n"
    "...\n"
    "--- !Analysis\n"
    "Pass:            asm-printer\n"
    "Name:            InstructionMix\n"
    "DebugLoc:        { File: v.c, Line: 0, Column: 0 }\n"
    "Function:        dep\n"
    "Args:\n"
    "  - String:          'BasicBlock: '\n"
    "  - String:          \"\\n\"\n"
    "  - String:          'cmpl\t'\n"
    "  - INST_cmpl:       '1'\n"
    "...\n"
    "--- !Failure\n"
    "Pass:            transform-warning\n"
    "Name:            FailedRequestedVectorization\n"
    "DebugLoc:        { File: \"dir with space/v.c\", Line: 7, Column: 1 }\n"
    "Function:        f\n"
    "Hotness:         12\n"
    "Args:\n"
    "  - String:          'loop not vectorized: the optimizer was unable to perform the requested transformation'\n"
    "...\n"
    "--- !AnalysisAliasing\n"
    "Pass: loop-vectorize\n"
    "Name: CantReorderMemOps\n"
    "Function: f\n"
    "Args:\n"
    "  - String: it's plain\n"
    "...\n";

// A message is the values of Args put together, with runs of white space made into one space:
// "BasicBlock: ", a line feed, "cmpl" with a tab and "1" give "BasicBlock: cmpl 1". The DebugLoc
// inside an argument adds nothing to it. The tag Failure counts as missed and AnalysisAliasing as
// analysis, and the last remark has no DebugLoc and so no place.
const std::vector<Want> clang_want = {
    {RemarkKind::passed, "v.c", 4, 3, "loop-vectorize", "Vectorized", "add",
     "vectorized loop (vectorization width: 4, interleaved count: 2)"},
    {RemarkKind::missed, "v.c", 9, 33, "inline", "NeverInline", "use",
     "'keep' not inlined into 'use' because it should never be inlined (cost=never)"},
    {RemarkKind::analysis, "v.c", 0, 0, "asm-printer", "InstructionMix", "dep", "BasicBlock: cmpl 1"},
    {RemarkKind::missed, "dir with space/v.c", 7, 1, "transform-warning", "FailedRequestedVectorization", "f",
     "loop not vectorized: the optimizer was unable to perform the requested transformation"},
    {RemarkKind::analysis, "", 0, 0, "loop-vectorize", "CantReorderMemOps", "f", "it's plain"},
};

// The same record, however it is cut and on however many threads, read the
// quick way or by libyaml alone.
struct Cut {
  // The size in bytes at which the record is cut. One byte is smaller than any document, and 1 <<
  // 20 is larger than the whole record, which leaves it in one piece.
  std::size_t piece;
  std::size_t workers;
  bool quick;
};

void PrintTo(const Cut& c, std::ostream* out) {
  *out << "pieces of " << c.piece << ", " << c.workers << " workers, " << (c.quick ? "quick" : "libyaml alone");
}

class YamlCuts : public ::testing::TestWithParam<Cut> {};

// The expected list is the same for every cut, so neither a cut inside a document nor the order in
// which threads finish may show in the result. The quick reader and libyaml are held to the same
// list, which keeps the two from drifting apart.
TEST_P(YamlCuts, GiveTheRecordsRemarksInOrder) {
  ScratchDir dir;
  write_file("v.opt.yaml", clang_yaml);
  RecordOptions options;
  options.piece_bytes = GetParam().piece;
  options.yaml_quick = GetParam().quick;
  RecordRead r = read("v.opt.yaml", GetParam().workers, options);
  ASSERT_TRUE(r.ok()) << r.error->text();
  EXPECT_EQ(r.remarks.format(), RecordFormat::clang_yaml);
  expect_remarks(r.remarks, clang_want);
}

// Small pieces come with and without workers and with both readers, since that is where documents
// are split most. A worker count of 0 has to give the same result as several.
INSTANTIATE_TEST_SUITE_P(Pieces, YamlCuts,
                         ::testing::Values(Cut{1, 0, true}, Cut{1, 3, true}, Cut{1, 3, false}, Cut{7, 2, true},
                                           Cut{64, 3, true}, Cut{64, 3, false}, Cut{333, 1, true},
                                           Cut{1 << 20, 0, true}, Cut{1 << 20, 0, false}));

// Pieces may be read on different threads, so an equal text can first be met in several places at
// once. The compared remarks share v.c, loop-vectorize and f, and the last check, on two different
// passes, makes sure that the comparison can tell texts apart at all.
TEST(Yaml, EqualTextsAreOneText) {
  ScratchDir dir;
  write_file("v.opt.yaml", clang_yaml);
  RecordOptions options;
  options.piece_bytes = 16;  // every remark in a piece of its own
  RecordRead r = read("v.opt.yaml", 3, options);
  ASSERT_TRUE(r.ok());
  const auto& all = r.remarks.remarks();
  // The indexes up to 4 used below need all five remarks, so the test stops here if some are
  // lacking.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].file, all[1].file);
  EXPECT_EQ(all[0].pass, all[4].pass);
  EXPECT_EQ(all[3].function, all[4].function);
  EXPECT_NE(all[0].pass, all[1].pass);
}

// A record in another layout than clang's own (other spacing, quoting and
// key order, a comment, a directive): libyaml reads those documents.
TEST(Yaml, OtherLayoutsAreReadByLibyaml) {
  ScratchDir dir;
  write_file("o.yaml",
             "%YAML 1.1\n"
             "--- !Passed\n"
             "# a comment\n"
             "Function: \"g\"\n"
             "Args: [ {String: 'a'}, {Count: 3} ]\n"
             "Name:   'X'\n"
             "Pass:   p\n"
             "DebugLoc:\n"
             "  File: o.c\n"
             "  Line: 12\n"
             "...\n"
             "--- !Missed\n"
             "Pass: p\n"
             "Name: Y\n"
             "Function: h\n"
             "Args:\n"
             "  - String: >-\n"
             "      folded\n"
             "      text\n"
             "...\n");
  // The directive stays with the first document however the record is cut.
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
    // One and five bytes cut inside the directive and inside the block scalar, and the large size
    // leaves the record whole.
    RecordOptions options;
    options.piece_bytes = piece;
    RecordRead r = read("o.yaml", 2, options);
    ASSERT_TRUE(r.ok()) << r.error->text() << ", pieces of " << piece;
    // The values of the flow list, a and 3, are joined to a3, whatever their keys are called. The
    // missing Column becomes 0, and the folded scalar's two lines become one with a space between
    // them.
    expect_remarks(r.remarks, {{RemarkKind::passed, "o.c", 12, 0, "p", "X", "g", "a3"},
                               {RemarkKind::missed, "", 0, 0, "p", "Y", "h", "folded text"}});
  }
}

// ---- gcc's JSON ------------------------------------------------------------

// Laid out as gcc 12 writes -fsave-optimization-record: who wrote it, the
// passes (nested), then the remarks (a scope with its nested remarks).
const char gcc_json[] = R"([{"format": "1", "generator": {"name": "GNU C17", "version": "12.2.0"}},
 [{"num": 1, "type": "gimple", "name": "vect", "id": "0x10", "optgroups": ["loop"],
   "children": [{"num": 2, "name": "slp", "id": "0x20", "optgroups": []}]},
  {"num": 3, "name": "einline", "id": "0x30"}],
 [{"kind": "success", "count": {"quality": "guessed_local", "value": 1}, "location": {"line": 2, "file": "w.c", "column": 21},
   "pass": "0x10", "message": ["loop vectorized using ", {"expr": "16"}, " byte vectors\n"],
   "impl_location": {"line": 1, "file": "../../src/gcc/tree-vectorizer.cc", "function": "vect_transform_loops"},
   "function": "outer",
   "inlining_chain": [{"fndecl": "scale"}, {"site": {"line": 6, "file": "w.c", "column": 3}, "fndecl": "outer"}]},
  {"kind": "scope", "location": {"line": 2, "file": "w.c", "column": 21}, "pass": "0x20",
   "message": ["=== analyzing [\"loop\"] ===\n"], "function": "outer",
   "children": [{"kind": "failure", "location": {"file": "w.c", "line": 3, "column": 5}, "pass": "0x20",
                 "message": ["not vectorized: ", {"location": {"file": "w.c", "line": 3, "column": 7}, "stmt": "_1 = *a;\n"}],
                 "inlining_chain": [{"fndecl": "g"}]},
                {"kind": "note", "pass": "0x99", "message": ["no place"], "function": "g", "children": []}]},
  {"kind": "failure", "location": {"line": 9, "file": "w.c", "column": 33}, "pass": "0x30",
   "message": ["  not inlinable: ", {"symtab_node": "use/4", "location": {"line": 9, "file": "w.c", "column": 5}}, " -> ",
               {"symtab_node": "keep/1"}, ", function not inlinable\n", "Unit growth: 41->41\n"],
   "inlining_chain": [{"fndecl": "use"}]}
 ]]
)";

// The kinds success and failure become passed and missed, and scope and note become analysis. A
// pass id is looked up in the list of passes, nested ones included, so 0x20 is slp, while the
// unknown 0x99 stays as it is. The name comes from impl_location. A remark without a function
// takes the first one of its chain, as g and use show.
const std::vector<Want> gcc_want = {
    {RemarkKind::passed, "w.c", 2, 21, "vect", "vect_transform_loops", "outer", "loop vectorized using 16 byte vectors"},
    {RemarkKind::analysis, "w.c", 2, 21, "slp", "", "outer", "=== analyzing [\"loop\"] ==="},
    {RemarkKind::missed, "w.c", 3, 5, "slp", "", "g", "not vectorized: _1 = *a;"},
    {RemarkKind::analysis, "", 0, 0, "0x99", "", "g", "no place"},
    {RemarkKind::missed, "w.c", 9, 33, "einline", "", "use",
     "not inlinable: use/4 -> keep/1, function not inlinable Unit growth: 41->41"},
};

struct JsonCase {
  const char* name;
  // Whether the content is compressed, which is independent of what the file's name says.
  bool gzipped;
  RecordFormat format;
};

void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.name; }

class GccJson : public ::testing::TestWithParam<JsonCase> {};

// Nested remarks follow their scope directly and come before the scope's next neighbour, so the
// order is the one in which the objects open in the text. The same expectations hold for the
// compressed and the plain record; the format alone differs.
TEST_P(GccJson, GivesEveryRemarkNestedOnesAfterTheirScope) {
  ScratchDir dir;
  write_file(GetParam().name, GetParam().gzipped ? gzip(gcc_json) : std::string(gcc_json));
  RecordRead r = read(GetParam().name);
  ASSERT_TRUE(r.ok()) << r.error->text();
  EXPECT_EQ(r.remarks.format(), GetParam().format);
  expect_remarks(r.remarks, gcc_want);
  ASSERT_EQ(r.remarks.size(), 5u);
  const Remark& first = r.remarks.remarks()[0];
  // The sites keep the whole chain with the function itself first, and inlined_from passes over
  // that one: of scale and outer it names outer alone.
  ASSERT_EQ(r.remarks.sites(first).size(), 2u);
  EXPECT_EQ(r.remarks.sites(first).first[0].function, "scale");
  EXPECT_EQ(inlined_from(r.remarks, first), "inlined from outer at w.c:6");
  // A chain of the remark's own function alone is no chain.
  EXPECT_EQ(r.remarks.sites(r.remarks.remarks()[2]).size(), 0u);
  EXPECT_EQ(inlined_from(r.remarks, r.remarks.remarks()[2]), "");
}

// Named as gcc names them, and the other way round: the content decides.
INSTANTIATE_TEST_SUITE_P(Files, GccJson,
                         ::testing::Values(JsonCase{"w.c.opt-record.json.gz", true, RecordFormat::gcc_json_gz},
                                           JsonCase{"w.c.opt-record.json", false, RecordFormat::gcc_json},
                                           JsonCase{"w.opt.yaml", true, RecordFormat::gcc_json_gz},
                                           JsonCase{"plain.gz", false, RecordFormat::gcc_json}));

// gzip allows several members in a row, and their contents belong together. The cut at half the
// length falls inside the JSON, so the reader has to go on with the second member in the state in
// which the first one left it.
TEST(GccJsonStream, TwoGzipMembersAreOneRecord) {
  ScratchDir dir;
  const std::string all = gcc_json;
  const std::size_t half = all.size() / 2;
  write_file("two.gz", gzip(all.substr(0, half)) + gzip(all.substr(half)));
  RecordRead r = read("two.gz");
  ASSERT_TRUE(r.ok()) << r.error->text();
  expect_remarks(r.remarks, gcc_want);
}

TEST(GccJsonStream, ABigRecordIsReadAPieceAtATime) {
  // 40,000 remarks, over many blocks of the inflated text; one string
  // longer than a block.
  ScratchDir dir;
  // A reader that looks for the end of an element by its brackets must know when it is inside a
  // string. That is why each of the short messages ends in " ]}", which would close a list and an
  // object anywhere else.
  std::string json = "[{\"format\": \"1\"}, [{\"name\": \"vect\", \"id\": \"0x1\"}], [";
  for (int i = 0; i < 40000; ++i) {
    if (i) json += ",\n";
    json += "{\"kind\": \"note\", \"location\": {\"file\": \"b.c\", \"line\": " + std::to_string(i + 1) +
            ", \"column\": 1}, \"pass\": \"0x1\", \"message\": [\"remark " + std::to_string(i) + " ]}\"]}";
  }
  // This message alone is 3 MiB of one letter. It packs into very little, so a small compressed
  // input has to yield far more text than it has bytes.
  json += ", {\"kind\": \"success\", \"pass\": \"0x1\", \"message\": [\"" + std::string(3 << 20, 'x') + "\"]}]]";
  write_file("b.json.gz", gzip(json));
  RecordRead r = read("b.json.gz");
  ASSERT_TRUE(r.ok()) << r.error->text();
  ASSERT_EQ(r.remarks.size(), 40001u);
  EXPECT_EQ(r.remarks.remarks()[39999].line, 40000u);
  EXPECT_EQ(r.remarks.remarks()[39999].message, "remark 39999 ]}");
  EXPECT_EQ(r.remarks.remarks()[40000].message.view().size(), std::size_t{3} << 20);
}

// What an element's strings and nesting become: escapes decoded (in keys
// too), an escaped NUL kept inside its text, UTF-8 that is not a surrogate
// kept, and nesting up to the limit (256) read.
// A remark nested as deep as an element may be: itself, and 255 lists.
std::string deep_remark(int i) {
  // The object is the first level and the 255 lists inside it make 256. The lists are the value of
  // a key that readers do not use, so they have to be parsed and passed over. The number in the
  // message tells the remarks apart.
  return "{\"kind\": \"note\", \"x\": " + std::string(255, '[') + std::string(255, ']') + ", \"message\": [\"deep " +
         std::to_string(i) + "\"]}";
}

struct JsonText {
  const char* label;
  // Goes into the third member of the record as the only element, after an empty object and an
  // empty list of passes.
  std::string remark;  // one remark element
  Want want;
};

void PrintTo(const JsonText& c, std::ostream* out) { *out << c.label; }

class GccJsonText : public ::testing::TestWithParam<JsonText> {};

// The empty head and the empty list of passes have to be accepted, so each case can hold nothing
// but the element it is about.
TEST_P(GccJsonText, IsReadAsWritten) {
  ScratchDir dir;
  write_file("t.json", "[{}, [], [" + GetParam().remark + "]]");
  RecordRead r = read("t.json");
  ASSERT_TRUE(r.ok()) << r.error->text();
  expect_remarks(r.remarks, {GetParam().want});
}

INSTANTIATE_TEST_SUITE_P(
    Strings, GccJsonText,
    ::testing::Values(
        JsonText{"escapes in a message",
                 R"({"kind": "note", "message": ["say \"hi\"", " caf\u00e9", " \ud83d\ude00 \\o\/"]})",
                 {RemarkKind::analysis, "", 0, 0, "", "", "", "say \"hi\" caf\xc3\xa9 \xf0\x9f\x98\x80 \\o/"}},
        JsonText{"an escaped NUL and tab", R"({"kind": "note", "message": ["a\u0000b\tc"]})",
                 {RemarkKind::analysis, "", 0, 0, "", "", "", "a b c"}},
        JsonText{"an escaped key", R"({"kind": "failure", "fun\u0063tion": "f", "message": ["m"]})",
                 {RemarkKind::missed, "", 0, 0, "", "", "f", "m"}},
        JsonText{"an escaped file name",
                 R"({"kind": "success", "location": {"file": "src\/w.c", "line": 3, "column": 0}, "message": []})",
                 {RemarkKind::passed, "src/w.c", 3, 0, "", "", "", ""}},
        JsonText{"Hangul, not a surrogate", "{\"kind\": \"note\", \"message\": [\"\xed\x95\x9c \\ud55c\"]}",
                 {RemarkKind::analysis, "", 0, 0, "", "", "", "\xed\x95\x9c \xed\x95\x9c"}},
        JsonText{"nested 256 deep", deep_remark(0), {RemarkKind::analysis, "", 0, 0, "", "", "", "deep 0"}}));

TEST(GccJsonStream, ElementsAtTheDepthLimitAreReadOnEveryThread) {
  // Megabytes of them, so that the workers parse batches too, on their
  // small stacks.
  ScratchDir dir;
  // One element is roughly 560 bytes long, so 12,000 of them come to more than six megabytes. The
  // nesting is at its limit in each of them, whichever thread parses it.
  std::string json = "[{}, [], [";
  const int count = 12000;
  for (int i = 0; i < count; ++i) json += (i ? ", " : "") + deep_remark(i);
  write_file("deep.json", json + "]]");
  RecordRead r = read("deep.json", 3);
  ASSERT_TRUE(r.ok()) << r.error->text();
  ASSERT_EQ(r.remarks.size(), std::size_t{count});
  // The last message shows that the batches were put together in the record's order.
  EXPECT_EQ(r.remarks.remarks()[count - 1].message, "deep " + std::to_string(count - 1));
}

// ---- gcc's -fopt-info text ----------------------------------------------------

TEST(OptInfo, ReadsTheRemarkLinesAndPassesOverTheOthers) {
  // The line with a colon in its directory shows that the file's name cannot end at the first
  // colon. A missing column gives 0, but without a line number the text is no remark, and missedx
  // is not taken for missed. Spaces before the message and the carriage return at the end are
  // dropped, and the last line counts without a line feed.
  ScratchDir dir;
  write_file("v.optinfo",
             "w.c:6:3: note: Considering inline candidate scale/0.\n"
             "w.c:6:3: optimized:  Inlining scale/0 into outer/1.\n"
             "Unit growth for small function inlining: 20->20 (0%)\n"
             "\n"
             "w.c:2:21: optimized: loop vectorized using 16 byte vectors\r\n"
             "t.c:9: missed:   not inlinable: use/4 -> keep/1\n"
             "dir:x/a.c:1:2: missed: a colon in the name\n"
             "x.c:1:2: missedx: not a kind\n"
             "x.c: missed: no line\n"
             "last.c:4:1: note: no line feed at the end");
  RecordRead r = read("v.optinfo");
  ASSERT_TRUE(r.ok()) << r.error->text();
  EXPECT_EQ(r.remarks.format(), RecordFormat::gcc_text);
  expect_remarks(r.remarks, {
                                {RemarkKind::analysis, "w.c", 6, 3, "", "", "", "Considering inline candidate scale/0."},
                                {RemarkKind::passed, "w.c", 6, 3, "", "", "", "Inlining scale/0 into outer/1."},
                                {RemarkKind::passed, "w.c", 2, 21, "", "", "", "loop vectorized using 16 byte vectors"},
                                {RemarkKind::missed, "t.c", 9, 0, "", "", "", "not inlinable: use/4 -> keep/1"},
                                {RemarkKind::missed, "dir:x/a.c", 1, 2, "", "", "", "a colon in the name"},
                                {RemarkKind::analysis, "last.c", 4, 1, "", "", "", "no line feed at the end"},
                            });
}

// ---- telling the formats apart ----------------------------------------------

struct Detect {
  // Given as a C string, so a case cannot hold a NUL byte.
  const char* content;
  RecordFormat format;
};

// The content is the name of the case, printed with its control characters escaped so that blank
// ones can be told apart.
void PrintTo(const Detect& d, std::ostream* out) { *out << ::testing::PrintToString(std::string(d.content)); }

class Detection : public ::testing::TestWithParam<Detect> {};

// The file's name, record, has no extension that could help. Every one of these contents is also a
// readable record, so finding the format is not enough and an error fails the test.
TEST_P(Detection, TheContentDecides) {
  ScratchDir dir;
  write_file("record", GetParam().content);
  RecordRead r = read("record");
  EXPECT_EQ(r.remarks.format(), GetParam().format) << (r.ok() ? "" : r.error->text());
  EXPECT_TRUE(r.ok()) << r.error->text();
}

// Nothing and white space alone are records without a format, not errors. A byte order mark or
// spaces may stand before the JSON bracket. The last two rows are about the first byte: a file
// name may begin with a dash, so one dash does not make YAML.
INSTANTIATE_TEST_SUITE_P(
    Heads, Detection,
    ::testing::Values(Detect{"", RecordFormat::none}, Detect{" \n\t\n", RecordFormat::none},
                      Detect{"--- !Passed\nPass: p\nName: n\nFunction: f\n...\n", RecordFormat::clang_yaml},
                      Detect{"%YAML 1.1\n--- !Passed\nPass: p\nName: n\nFunction: f\n...\n", RecordFormat::clang_yaml},
                      Detect{"\xef\xbb\xbf[]", RecordFormat::gcc_json}, Detect{"  [ ]\n", RecordFormat::gcc_json},
                      Detect{"a.c:1:1: note: x\n", RecordFormat::gcc_text},
                      Detect{"-a.c:1:1: note: x\n", RecordFormat::gcc_text}));

// ---- malformed, truncated and unreadable records -----------------------------

struct Bad {
  const char* label;
  std::string content;
  // The whole message is compared, position included, so a change in where an error is reported
  // fails the test as well.
  std::string error;  // RecordError::text() with the name "r"; '*' stands for any text
};

void PrintTo(const Bad& bad, std::ostream* out) { *out << bad.label; }

// Matches with any number of stars. The part before the first one has to be equal, then the rest
// of the pattern is tried at each later position of the text, the end included, so a star can also
// stand for nothing. It is slow for long texts with many stars, which does not matter for messages
// of one line.
bool matches(const std::string& pattern, const std::string& text) {
  const std::size_t star = pattern.find('*');
  if (star == std::string::npos) return pattern == text;
  if (text.compare(0, star, pattern, 0, star) != 0) return false;
  const std::string rest = pattern.substr(star + 1);
  for (std::size_t at = star; at <= text.size(); ++at)
    if (matches(rest, text.substr(at))) return true;
  return false;
}

class Malformed : public ::testing::TestWithParam<Bad> {};

// Each record is read whole and in pieces of five bytes, and the message has to be the same, so
// positions count from the start of the record and not of a piece. Remarks read before the error
// are given up: several cases begin with good documents and still expect none.
TEST_P(Malformed, IsOneErrorAndNoRemarks) {
  ScratchDir dir;
  write_file("r", GetParam().content);
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{5}}) {
    RecordOptions options;
    options.piece_bytes = piece;
    RecordRead r = read("r", 3, options);
    ASSERT_FALSE(r.ok()) << GetParam().label;
    // This reads the error, which is why the check before it ends the test when reading went well.
    EXPECT_TRUE(matches(GetParam().error, r.error->text()))
        << GetParam().label << ", pieces of " << piece << ": " << r.error->text() << " is not " << GetParam().error;
    EXPECT_EQ(r.remarks.size(), 0u);
  }
}

const std::string good_doc = "--- !Passed\nPass: p\nName: n\nFunction: f\n...\n";  // 5 lines
// 52 bytes long, so the first remark after it begins at byte 52, counted from 0. Changing it moves
// the offsets in the JSON cases that use it.
const std::string good_json_head = "[{\"format\": \"1\"}, [{\"name\": \"vect\", \"id\": \"0x1\"}], [";

// The expected error names the number of bytes kept, since the reader can use all of them before
// it finds that the end is missing.
std::string gz_cut(const std::string& json, std::size_t keep) { return gzip(json).substr(0, keep); }

std::string gz_with_garbage() { return gzip(good_json_head + "]]") + "garbage"; }

std::string gz_corrupt() {
  std::string z = gzip(good_json_head + "{\"kind\": \"note\", \"message\": [\"" + std::string(2000, 'a') + "\"]}]]");
  // The first ten bytes are the gzip header, so these twenty lie in the compressed data behind it.
  // XOR with a value that is not zero changes every one of them.
  for (std::size_t i = 20; i < 40; ++i) z[i] = static_cast<char>(z[i] ^ 0x5a);
  return z;
}

INSTANTIATE_TEST_SUITE_P(
    Records, Malformed,
    ::testing::Values(
        // YAML: where libyaml or the layout says.
        Bad{"no end line", good_doc + "--- !Passed\nPass: p\nName: n\nFunction: f\n",
            "r:10:1: truncated: a remark does not end with its \"...\" line"},
        Bad{"cut in a quote", good_doc + "--- !Passed\nPass: 'inl",
            "r:7:11: found unexpected end of stream (while scanning a quoted scalar)"},
        Bad{"unknown kind", good_doc + good_doc + "--- !Bogus\nPass: p\n...\n", "r:11:5: unknown kind of remark !Bogus"},
        Bad{"no kind", "---\nPass: p\nName: n\nFunction: f\n...\n", "r:2:1: a remark has no kind (a tag such as !Passed)"},
        Bad{"no function", "--- !Missed\nPass: p\nName: n\n...\n", "r:4:1: a remark has no Function"},
        Bad{"no pass", "--- !Missed\nName: n\nFunction: f\n...\n", "r:4:1: a remark has no Pass"},
        Bad{"line not a number", good_doc + "--- !Passed\nPass: p\nDebugLoc: { File: a.c, Line: x, Column: 1 }\n",
            "r:8:30: Line is not a number"},
        Bad{"column too large", "--- !Passed\nDebugLoc: { File: a.c, Line: 1, Column: 4294967296 }\n",
            "r:2:41: Column is out of range"},
        Bad{"not a mapping", "--- !Passed\n- a\n...\n", "r:1:5: a remark is not a mapping"},
        Bad{"args not a list", "--- !Passed\nArgs: x\n...\n", "r:2:7: Args is not a list"},
        Bad{"args not a list in clang's layout", "--- !Passed\nPass: p\nName: n\nFunction: f\nArgs: x\n...\n",
            "r:5:7: Args is not a list"},
        Bad{"bad indentation", good_doc + "--- !Passed\nPass: p\n Name: n\n",
            "r:8:6: mapping values are not allowed in this context"},
        Bad{"an alias", "--- !Passed\nPass: *a\n...\n", "r:2:7: Pass is not a scalar"},
        // JSON: the offset in the JSON text.
        Bad{"json truncated", good_json_head + "{\"kind\": \"note\"", "r: byte 67: truncated: the record ends early"},
        Bad{"json not an array", "{\"a\": 1}", "r: byte 0: expected '[': gcc's record is an array"},
        Bad{"json after the end", "[]x", "r: byte 2: text after the record's end"},
        // An element that is not JSON: at the byte where it stops being.
        Bad{"json bad element", good_json_head + "{\"kind\": \"note\", \"message\": [}]]",
            "r: byte 81: malformed JSON (Invalid value)"},
        Bad{"json not UTF-8", good_json_head + "{\"kind\": \"note\", \"message\": [\"caf\xe9\"]}]]",
            "r: byte 85: malformed JSON (Invalid encoding in string)"},
        Bad{"json lone surrogate", good_json_head + "{\"kind\": \"note\", \"message\": [\"a\\udc00\"]}]]",
            "r: byte 81: malformed JSON (The surrogate pair in string is invalid)"},
        Bad{"json raw tab in a string", good_json_head + "{\"kind\": \"note\", \"message\": [\"a\tb\"]}]]",
            "r: byte 83: malformed JSON (Invalid escape character in string)"},
        Bad{"json NUL in an element", good_json_head + std::string("{\"kind\": \"note\",\0 \"x\": 1}]]", 27),
            "r: byte 68: malformed JSON (Missing a name for object member)"},
        Bad{"json number too big", good_json_head + "{\"kind\": \"note\", \"location\": {\"line\": 1e400}}]]",
            "r: byte 90: malformed JSON (Number too big to be stored in double)"},
        Bad{"json too deep",
            good_json_head + "{\"kind\": \"note\", \"x\": " + std::string(256, '[') + std::string(256, ']') + "}]]",
            "r: byte 329: malformed JSON (nested more than 256 deep)"},
        Bad{"json line too large", good_json_head + "{\"kind\": \"note\", \"location\": {\"line\": 4294967296}}]]",
            "r: byte 52: a location's line is not a number"},
        Bad{"json column negative", good_json_head + "{\"kind\": \"note\", \"location\": {\"column\": -1}}]]",
            "r: byte 52: a location's column is not a number"},
        Bad{"json line not whole", good_json_head + "{\"kind\": \"note\", \"location\": {\"line\": 4.0}}]]",
            "r: byte 52: a location's line is not a number"},
        Bad{"json unknown kind", good_json_head + "{\"kind\": \"bogus\"}]]", "r: byte 52: unknown kind of remark \"bogus\""},
        Bad{"json line not a number", good_json_head + "{\"kind\": \"note\", \"location\": {\"line\": \"4\"}}]]",
            "r: byte 52: a location's line is not a number"},
        Bad{"json scalar in a list", "[[1]]", "r: byte 2: expected an object"},
        Bad{"json missing comma", good_json_head + "{\"kind\": \"note\"} {\"kind\": \"note\"}]]",
            "r: byte 69: expected ',' or ']'"},
        Bad{"json trailing comma", "[[],]", "r: byte 4: expected a list or an object"},
        Bad{"json neither", "[[{\"x\": 1}]]", "r: byte 2: neither a remark nor a pass"},
        // gzip: cut, corrupt, or followed by something else.
        Bad{"gz truncated", gz_cut(good_json_head + "]]", 30), "r: compressed byte 30: truncated: the compressed data ends early"},
        Bad{"gz garbage after", gz_with_garbage(),
            "r: compressed byte " + std::to_string(gzip(good_json_head + "]]").size()) + ": data after the compressed stream"},
        Bad{"gz corrupt", gz_corrupt(), "r: compressed byte *: corrupt compressed data (*)"},
        // Text.
        Bad{"text NUL", std::string("a.c:1:1: note: x\nb\0c\n", 20), "r:2: a NUL byte: not a text record"},
        Bad{"text no remark", "hello\nworld\n", "r: no line of the form FILE:LINE:COLUMN: KIND: MESSAGE"}));

// Opening a directory for reading can succeed on POSIX systems, so its type has to be looked at to
// give this message. Both errors name the file and have no position.
TEST(Unreadable, AMissingFileOrADirectoryIsAnError) {
  ScratchDir dir;
  RecordRead r = read("none.opt.yaml");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->text(), "none.opt.yaml: No such file or directory");
  ASSERT_EQ(::mkdir("d.opt.yaml", 0700), 0);
  r = read("d.opt.yaml");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->text(), "d.opt.yaml: not a regular file");
}

// ---- filters, duplicates and chains ----------------------------------------------

const char filter_yaml[] =
    "--- !Passed\nPass: loop-vectorize\nName: Vectorized\nDebugLoc: { File: a.c, Line: 2, Column: 3 }\n"
    "Function: f\nArgs:\n  - String: vectorized\n...\n"
    // The same remark again at the same place: one, counted twice.
    "--- !Passed\nPass: loop-vectorize\nName: Vectorized\nDebugLoc: { File: a.c, Line: 2, Column: 3 }\n"
    "Function: f\nArgs:\n  - String: vectorized\n...\n"
    // The same text at another column: another remark.
    "--- !Passed\nPass: loop-vectorize\nName: Vectorized\nDebugLoc: { File: a.c, Line: 2, Column: 4 }\n"
    "Function: f\nArgs:\n  - String: vectorized\n...\n"
    "--- !Missed\nPass: inline\nName: NoDefinition\nDebugLoc: { File: a.c, Line: 5, Column: 1 }\n"
    "Function: f\nArgs:\n  - String: not inlined\n...\n"
    "--- !Analysis\nPass: loop-vectorize\nName: CantVectorize\nDebugLoc: { File: a.c, Line: 6, Column: 1 }\n"
    "Function: f\nArgs:\n  - String: analysis\n...\n"
    "--- !Missed\nPass: inline\nName: NoDefinition\n"
    "DebugLoc: { File: /usr/lib/gcc/x86_64-linux-gnu/12/../../../../include/stdio.h, Line: 5, Column: 1 }\n"
    "Function: f\nArgs:\n  - String: in a system header\n...\n"
    "--- !Passed\nPass: inline\nName: Inlined\nDebugLoc: { File: /opt/root/usr/include/x.h, Line: 1, Column: 1 }\n"
    "Function: f\nArgs:\n  - String: in the sysroot\n...\n";

struct FilterCase {
  const char* label;
  // When no kinds are given the filter is left as it was constructed, so these cases check its own
  // default.
  const char* kinds;     // nullptr: the default
  const char* pattern;   // nullptr: every pass
  bool system_headers;
  // Each string is the message, an x with the count, and then the column, so "vectorized x2 3" is
  // the remark at column 3 seen twice.
  std::vector<std::string> shown;  // "message xCOUNT"
};

void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.label; }

class Filters : public ::testing::TestWithParam<FilterCase> {};

// The record is read in full and the filter is applied afterwards, so the same five different
// remarks and one repeat are the input of every case.
TEST_P(Filters, ShowWhatTheyLetThroughOnceWithACount) {
  ScratchDir dir;
  write_file("f.opt.yaml", filter_yaml);
  RecordRead r = read("f.opt.yaml");
  ASSERT_TRUE(r.ok()) << r.error->text();
  RemarkFilter filter;
  std::string error;
  if (GetParam().kinds) {
    ASSERT_TRUE(parse_kinds(GetParam().kinds, filter.kinds, error)) << error;
  }
  if (GetParam().pattern) {
    ASSERT_TRUE(pass_pattern(GetParam().pattern, filter.pass, error)) << error;
  }
  filter.system_headers = GetParam().system_headers;
  // Written with a slash at its end, which must not keep /opt/root/usr/include/x.h from being
  // found below it.
  filter.sysroots = {"/opt/root/"};
  std::vector<std::string> shown;
  // The column is written out because two of the remarks have the same message and differ in
  // nothing else.
  for (const ShownRemark& s : select_remarks(r.remarks, filter))
    shown.push_back(std::string(s.remark->message.view()) + " x" + std::to_string(s.count) + " " +
                    std::to_string(s.remark->column));
  EXPECT_EQ(shown, GetParam().shown) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Remarks, Filters,
    ::testing::Values(
        FilterCase{"default: passed and missed, no system headers", nullptr, nullptr, false,
                   {"vectorized x2 3", "vectorized x1 4", "not inlined x1 1"}},
        FilterCase{"missed", "missed", nullptr, false, {"not inlined x1 1"}},
        FilterCase{"analysis", "analysis", nullptr, false, {"analysis x1 1"}},
        FilterCase{"all", "all", nullptr, false, {"vectorized x2 3", "vectorized x1 4", "not inlined x1 1", "analysis x1 1"}},
        FilterCase{"a list", "analysis|missed", nullptr, false, {"not inlined x1 1", "analysis x1 1"}},
        FilterCase{"a pattern anywhere in the name", "all", "vect", false,
                   {"vectorized x2 3", "vectorized x1 4", "analysis x1 1"}},
        FilterCase{"an anchored pattern", nullptr, "^inline$", false, {"not inlined x1 1"}},
        FilterCase{"system headers asked for", nullptr, "inline", true,
                   {"not inlined x1 1", "in a system header x1 1", "in the sysroot x1 1"}}));

// One bad word makes the whole list fail, even after a good one, and the message quotes that word
// alone. An empty list is refused too. The single parenthesis is not a valid regular expression,
// and its message is not fixed here, only that there is one.
TEST(FilterWords, BadKindsAndPatternsSaySo) {
  unsigned kinds = 0;
  std::string error;
  EXPECT_FALSE(parse_kinds("passed|nope", kinds, error));
  EXPECT_EQ(error, "not a kind of remark: 'nope' (passed, missed, analysis or all)");
  EXPECT_FALSE(parse_kinds("", kinds, error));
  PassMatcher m;
  EXPECT_FALSE(pass_pattern("(", m, error));
  EXPECT_FALSE(error.empty());
}

struct SystemCase {
  const char* file;
  bool system;
};

void PrintTo(const SystemCase& c, std::ostream* out) { *out << c.file; }

class SystemHeaders : public ::testing::TestWithParam<SystemCase> {};

// The sysroots "/" and "" are in the list on purpose: taken as prefixes they would make every
// absolute path a system header, and /home/u/a.c shows that they must not.
TEST_P(SystemHeaders, FollowTheRule) {
  EXPECT_EQ(is_system_header(GetParam().file, {"/opt/sysroot", "/", ""}), GetParam().system) << GetParam().file;
}

// The path is reduced first and judged afterwards. Four steps up from
// /usr/lib/gcc/x86_64-linux-gnu/12 lead to /usr, so that header is in /usr/include, while
// /usr/include/../src/a.c is in /usr/src and is not a system header. Names are compared by whole
// components, so /usr/includes and /opt/sysroot2 do not match. A relative path does not count,
// whatever it contains.
INSTANTIATE_TEST_SUITE_P(
    Names, SystemHeaders,
    ::testing::Values(SystemCase{"/usr/include/stdio.h", true}, SystemCase{"/usr/include", true},
                      SystemCase{"/usr/local/include/x.h", true},
                      SystemCase{"/usr/lib/gcc/x86_64-linux-gnu/12/include/xmmintrin.h", true},
                      SystemCase{"/usr/lib/gcc/x86_64-linux-gnu/12/../../../../include/c++/12/vector", true},
                      SystemCase{"/usr/lib/llvm-14/lib/clang/14.0.6/include/stddef.h", true},
                      SystemCase{"/usr/lib/clang/14/include/stddef.h", true},
                      SystemCase{"//usr/./include/x.h", true}, SystemCase{"/opt/sysroot/usr/include/x.h", true},
                      SystemCase{"/usr/includes/x.h", false}, SystemCase{"/usr/lib/llvm-/x.h", false},
                      SystemCase{"/usr/lib/llvmx/x.h", false}, SystemCase{"/usr/include/../src/a.c", false},
                      SystemCase{"/opt/sysroot2/a.h", false}, SystemCase{"usr/include/x.h", false},
                      SystemCase{"include/stdio.h", false}, SystemCase{"/home/u/a.c", false}));

// The remark has no function of its own, so it gets leaf, the first of the chain, which
// inlined_from then does not repeat. The steps go outwards from there, and an entry without a site
// is named without a place.
TEST(Chains, DeeperChainsNameEveryStep) {
  ScratchDir dir;
  write_file("c.json",
             R"([{"format": "1"}, [], [{"kind": "success", "pass": "0x1", "message": ["m"],
                 "inlining_chain": [{"fndecl": "leaf"}, {"fndecl": "mid", "site": {"file": "a.c", "line": 12, "column": 2}},
                                    {"fndecl": "main", "site": {"file": "b.c", "line": 30, "column": 1}},
                                    {"fndecl": "nowhere"}]}]])");
  RecordRead r = read("c.json");
  ASSERT_TRUE(r.ok()) << r.error->text();
  ASSERT_EQ(r.remarks.size(), 1u);
  EXPECT_EQ(r.remarks.remarks()[0].function, "leaf");
  EXPECT_EQ(inlined_from(r.remarks, r.remarks.remarks()[0]),
            "inlined from mid at a.c:12, inlined from main at b.c:30, inlined from nowhere");
}

TEST(Dedup, InliningChainsTellRemarksApart) {
  // The same message at the same place, from two inlined copies: two
  // remarks; the same copy twice: one, counted 2.
  ScratchDir dir;
  const std::string one = R"({"kind": "success", "location": {"file": "w.c", "line": 2, "column": 21}, "pass": "0x1",
      "message": ["loop vectorized"], "function": "outer",
      "inlining_chain": [{"fndecl": "scale"}, {"fndecl": "outer", "site": {"file": "w.c", "line": 6, "column": 3}}]})";
  std::string other = one;
  // The 9 is the length of the text that is replaced. The remark's own line is 2, so the search
  // finds the call's line and the two copies differ in nothing but the place of the call.
  other.replace(other.find("\"line\": 6"), 9, "\"line\": 5");
  // The record has no list of passes: the list after the head holds remarks, and the reader has to
  // see that from its elements.
  write_file("d.json", "[{}, [" + one + ", " + other + ", " + one + "]]");
  RecordRead r = read("d.json");
  ASSERT_TRUE(r.ok()) << r.error->text();
  std::vector<std::string> shown;
  for (const ShownRemark& s : select_remarks(r.remarks, RemarkFilter()))
    shown.push_back(inlined_from(r.remarks, *s.remark) + " x" + std::to_string(s.count));
  EXPECT_EQ(shown, (std::vector<std::string>{"inlined from outer at w.c:6 x2", "inlined from outer at w.c:5 x1"}));
}

// ---- the records beside a listing ---------------------------------------------

struct PlaceCase {
  const char* listing;
  const char* source;
  std::vector<std::string> first;  // the first candidates, in order
  // The number of all candidates, which also shows when a name is repeated or left out behind the
  // ones that are listed.
  std::size_t count;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.listing << " of " << c.source; }

class Places : public ::testing::TestWithParam<PlaceCase> {};

// The count is checked for every case, and the names only as far as the case lists them. The
// second check on the size has to end the test, because the range taken below would otherwise run
// past the end.
TEST_P(Places, ClangsFirstThenGccsWithTheSourcesExtension) {
  const std::vector<std::string> got = record_candidates(GetParam().listing, GetParam().source);
  EXPECT_EQ(got.size(), GetParam().count);
  ASSERT_GE(got.size(), GetParam().first.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(GetParam().first.size())),
            GetParam().first);
}

// An extension that is already among gcc's known ones moves to the front and leaves 18 names,
// while the unknown .xyz is added and makes 19. The directory of the listing is kept and that of
// the source is not used. There are no candidates without a name to build on: a.b/prog has its dot
// in the directory, "-" is no file, and .s has nothing before its extension.
INSTANTIATE_TEST_SUITE_P(
    Listings, Places,
    ::testing::Values(PlaceCase{"g.s", "t.c", {"g.opt.yaml", "g.c.opt-record.json.gz", "g.cc.opt-record.json.gz"}, 18},
                      PlaceCase{"out/g.s", "src/t.cpp", {"out/g.opt.yaml", "out/g.cpp.opt-record.json.gz",
                                                          "out/g.c.opt-record.json.gz"}, 18},
                      PlaceCase{"x.ss", "", {"x.opt.yaml", "x.c.opt-record.json.gz"}, 18},
                      PlaceCase{"a.b/prog.S", "p.f90", {"a.b/prog.opt.yaml", "a.b/prog.f90.opt-record.json.gz",
                                                         "a.b/prog.c.opt-record.json.gz"}, 18},
                      PlaceCase{"t.s", "odd.xyz", {"t.opt.yaml", "t.xyz.opt-record.json.gz"}, 19},
                      PlaceCase{"a.b/prog", "t.c", {}, 0}, PlaceCase{"-", "t.c", {}, 0}, PlaceCase{".s", "", {}, 0}));

// The files are added from the least to the most preferred, so each step shows that the newer one
// wins over what was found before. The source is t.c, yet the .cc record is taken as long as there
// is no .c record.
TEST(FindRecord, TakesTheFirstRegularFile) {
  ScratchDir dir;
  EXPECT_EQ(find_record("g.s", "t.c"), "");
  write_file("g.cc.opt-record.json.gz", "x");
  EXPECT_EQ(find_record("g.s", "t.c"), "g.cc.opt-record.json.gz");
  write_file("g.c.opt-record.json.gz", "x");
  EXPECT_EQ(find_record("g.s", "t.c"), "g.c.opt-record.json.gz");
  ASSERT_EQ(::mkdir("g.opt.yaml", 0700), 0);  // a directory is passed over
  EXPECT_EQ(find_record("g.s", "t.c"), "g.c.opt-record.json.gz");
}

// ---- the compilers' own records -----------------------------------------------------

// Line 2: a loop that vectorizes; line 5: one that cannot (each iteration
// needs the one before); line 9: a call that is inlined (sq, column 25)
// and one that is not (keep, noinline, column 33).
const char program[] =
    "void add(float *restrict a, const float *restrict b, int n) {\n"
    "  for (int i = 0; i < n; i++) a[i] += b[i];\n"
    "}\n"
    "void dep(float *a, const float *b, int n) {\n"
    "  for (int i = 1; i < n; i++) a[i] = a[i - 1] * b[i];\n"
    "}\n"
    "static inline int sq(int x) { return x * x; }\n"
    "__attribute__((noinline)) int keep(int x) { return x + 1; }\n"
    "int use(int y) { return sq(y) + keep(y); }\n";

struct Expect {
  RemarkKind kind;
  // Empty for records that name no pass, because an empty text is found in every string.
  const char* pass;  // a pass matcher: found in the pass's name
  std::uint32_t line;
  const char* message;  // found in the message
};

// One remark has to meet all four conditions together. Parts of the pass and of the message are
// enough, since compilers write more around them than the test depends on.
bool has(const RemarkSet& set, const Expect& e) {
  for (const Remark& r : set.remarks())
    if (r.kind == e.kind && r.line == e.line && r.pass.view().find(e.pass) != std::string_view::npos &&
        r.message.view().find(e.message) != std::string_view::npos)
      return true;
  return false;
}

struct CompilerCase {
  const char* label;
  std::vector<std::string> command;
  // Must be the name given after -o in the command, or the search beside it would look for the
  // wrong record.
  const char* listing;  // the record is found beside it
  RecordFormat format;
  std::vector<Expect> expect;
};

void PrintTo(const CompilerCase& c, std::ostream* out) { *out << c.label; }

class Compilers : public ::testing::TestWithParam<CompilerCase> {};

TEST_P(Compilers, RemarksLandOnTheirLines) {
  ScratchDir dir;
  write_file("v.c", program);
  const platform::ProgramEnd end = platform::run_program(GetParam().command, true);
  // 127 is the status a shell gives when it cannot find the program. A machine without this
  // compiler skips the case, while any other status that is not 0 fails the test.
  if (end.shell_status() == 127) GTEST_SKIP() << GetParam().command[0] << " is not installed";
  ASSERT_EQ(end.shell_status(), 0) << GetParam().label;
  // The text record has the name given in the command, so it is not searched for. The other two
  // are found the way a bare --remarks finds them, which checks the candidate names against what
  // the compilers write.
  const std::string record =
      GetParam().format == RecordFormat::gcc_text ? std::string("v.optinfo") : find_record(GetParam().listing, "v.c");
  ASSERT_FALSE(record.empty()) << GetParam().label << ": no record beside " << GetParam().listing;
  RecordRead r = read(record, 3);
  ASSERT_TRUE(r.ok()) << r.error->text();
  EXPECT_EQ(r.remarks.format(), GetParam().format);
  // The record may hold any number of other remarks: each expected one is looked for by itself, so
  // a compiler that says more does not fail the test.
  for (const Expect& e : GetParam().expect)
    EXPECT_TRUE(has(r.remarks, e)) << GetParam().label << ": no " << kind_name(e.kind) << " remark of " << e.pass
                                   << " on line " << e.line << " saying \"" << e.message << "\"";
}

// Each compiler has to report the same four facts about the program: one loop vectorized and one
// not, one call inlined and one not. The pass is given as a part of its name, so inline also
// covers gcc's einline. The two calls are on the same line, and the message is what tells them
// apart. The text format has no passes, hence the empty ones.
INSTANTIATE_TEST_SUITE_P(
    Real, Compilers,
    ::testing::Values(
        CompilerCase{"clang 14",
                     {"clang", "-O2", "-g", "-S", "-fsave-optimization-record", "v.c", "-o", "c.s"},
                     "c.s",
                     RecordFormat::clang_yaml,
                     {{RemarkKind::passed, "loop-vectorize", 2, "vectorized loop"},
                      {RemarkKind::missed, "loop-vectorize", 5, "loop not vectorized"},
                      {RemarkKind::passed, "inline", 9, "'sq' inlined into 'use'"},
                      {RemarkKind::missed, "inline", 9, "'keep' not inlined into 'use'"}}},
        CompilerCase{"gcc 12, JSON",
                     {"gcc", "-O3", "-g", "-S", "-fsave-optimization-record", "v.c", "-o", "g.s"},
                     "g.s",
                     RecordFormat::gcc_json_gz,
                     {{RemarkKind::passed, "vect", 2, "loop vectorized"},
                      {RemarkKind::missed, "vect", 5, "couldn't vectorize loop"},
                      {RemarkKind::passed, "inline", 9, "Inlining sq"},
                      {RemarkKind::missed, "inline", 9, "not inlinable: use/4 -> keep"}}},
        CompilerCase{"gcc 12, -fopt-info",
                     {"gcc", "-O3", "-g", "-S", "-fopt-info-all=v.optinfo", "v.c", "-o", "t.s"},
                     "t.s",
                     RecordFormat::gcc_text,
                     {{RemarkKind::passed, "", 2, "loop vectorized"},
                      {RemarkKind::missed, "", 5, "couldn't vectorize loop"},
                      {RemarkKind::passed, "", 9, "Inlining sq"},
                      {RemarkKind::missed, "", 9, "not inlinable: use/4 -> keep"}}}));

}  // namespace
}  // namespace weavasm
