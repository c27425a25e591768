// The JSON contract: every kind of --json output fits doc/weavasm.schema.json,
// the schema's version is the tool's, and the fields the contract promises
// are pinned: a change to them without a new version fails here.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"
#include "views/json_map.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::run_tool;
using testing::ToolRun;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Reads the schema from the source tree, so the test checks the file as it stands there. Parse
// copies the strings it keeps, so the temporary text may go once the call is done. A parse error
// stays on the document for the caller to ask about.
rapidjson::Document schema() {
  rapidjson::Document d;
  d.Parse(read_file(WEAVASM_SOURCE_DIR "/doc/weavasm.schema.json").c_str());
  return d;
}

// Each definition's required fields and the types its properties are
// given, one "definition.field: type" line each, sorted.
std::vector<std::string> fields_of(const rapidjson::Document& d) {
  // rapidjson asserts when [] names a member that is not there, so each optional keyword is asked
  // for with HasMember before it is read.
  std::vector<std::string> out;
  for (const auto& def : d["definitions"].GetObject()) {
    const std::string name = def.name.GetString();
    if (def.value.HasMember("required"))
      for (const auto& r : def.value["required"].GetArray()) out.push_back(name + "." + r.GetString() + " required");
    // Comes after the required fields are listed, so a definition that has only "required" still
    // adds its lines.
    if (!def.value.HasMember("properties")) continue;
    for (const auto& p : def.value["properties"].GetObject()) {
      // Stays empty when a property has none of the keywords below, and its line then ends after
      // the colon.
      std::string type;
      const auto& v = p.value;
      // The first keyword found wins, so a property with both "type" and "enum" is listed by its
      // type. A list of types is joined with a "|" after each, the last included: string or null
      // reads "string|null|".
      if (v.HasMember("type") && v["type"].IsString()) type = v["type"].GetString();
      else if (v.HasMember("type")) for (const auto& t : v["type"].GetArray()) type += std::string(t.GetString()) + "|";
      else if (v.HasMember("$ref")) type = v["$ref"].GetString();
      else if (v.HasMember("oneOf")) type = "oneOf";
      else if (v.HasMember("enum")) type = "enum";
      out.push_back(name + "." + p.name.GetString() + ": " + type);
    }
  }
  // Sorting makes the result independent of the order in the schema. A space sorts before a colon,
  // so "file.md5 required" stands just before "file.md5: string|null|".
  std::sort(out.begin(), out.end());
  return out;
}

// Ties three things together: the schema's one allowed version, the json_version constant, and the
// text json_opening() gives for the start of an output. The size is asserted before versions[0] is
// read.
TEST(JsonContract, TheSchemaIsOfTheToolsVersion) {
  const rapidjson::Document d = schema();
  ASSERT_FALSE(d.HasParseError());
  const auto& versions = d["properties"]["version"]["enum"];
  ASSERT_EQ(versions.Size(), 1u);
  EXPECT_EQ(versions[0].GetUint(), json_version);
  EXPECT_EQ(std::string(json_opening()), "{\"version\":" + std::to_string(json_version) + ",");
}

// Version 1's fields. A field removed or renamed, or given another type,
// breaks every reader: raise json_version (views/json_map.h) and the
// schema's "version", and write the new version's list here. A field added
// is no break: add its line.
TEST(JsonContract, VersionOnesFieldsStayAsTheyWere) {
  // Stops here when the version changes, so the failure is this one message and not a long
  // difference between two lists.
  ASSERT_EQ(json_version, 1u) << "a new version: write its fields here";
  // Keep these in sorted order, as fields_of returns them. A name with a type but no "required"
  // line, such as answer.view, is an optional field. The version fields have only a "required"
  // line here, because the schema gives their values in its top-level properties, which the test
  // above reads.
  const std::vector<std::string> want = {
      "answer.at required",
      "answer.at: oneOf",
      "answer.files required",
      "answer.files: #/definitions/files",
      "answer.functions required",
      "answer.functions: #/definitions/functions",
      "answer.lines required",
      "answer.lines: #/definitions/instructions",
      "answer.version required",
      "answer.view: array",
      "comparison.functions required",
      "comparison.functions: array",
      "comparison.remarks: array",
      "comparison.version required",
      "file.found required",
      "file.found: boolean",
      "file.md5 required",
      "file.md5: string|null|",
      "file.name required",
      "file.name: string",
      "file.path required",
      "file.path: string|null|",
      "file.stale required",
      "file.stale: boolean",
      "function.first required",
      "function.first: #/definitions/listing_line",
      "function.insns required",
      "function.insns: #/definitions/count",
      "function.last required",
      "function.last: #/definitions/listing_line",
      "function.mangled required",
      "function.mangled: string",
      "function.name required",
      "function.name: string",
      "function.source required",
      "function.source: oneOf",
      "instruction.asm required",
      "instruction.asm: #/definitions/listing_line",
      "instruction.file required",
      "instruction.file: #/definitions/file_position",
      "instruction.line required",
      "instruction.line: #/definitions/source_line",
      "map.files required",
      "map.files: #/definitions/files",
      "map.functions required",
      "map.functions: #/definitions/functions",
      "map.lines required",
      "map.lines: #/definitions/instructions",
      "map.remarks: #/definitions/remarks",
      "map.version required",
  };
  // The whole lists are compared, so an added field fails as well until its line is put in.
  EXPECT_EQ(fields_of(schema()), want);
}


const char* const listing =
    "\t.file 1 \"x.c\"\n\t.globl f\n\t.type f, @function\nf:\n\t.loc 1 2 0\n\tmovl $1, %eax\n\t.loc 1 3 0\n"
    "\tret\n\t.size f, .-f\n";

// status is the exit status expected: 0 for a map or an answer, 1 for a comparison that finds a
// difference.
struct OutputCase {
  const char* label;
  std::vector<const char*> args;
  int status;
};

// Each OutputCase runs as a test of its own, so one kind of output that does not fit leaves the
// others still checked.
class EveryOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(EveryOutput, FitsTheSchema) {
  ScratchDir dir;
  write_file("x.c", "int f(void) {\n  return 1;\n}\n");
  write_file("x.s", listing);
  // y.s is x.s with a function g added, which gives the comparison something to report and makes
  // its status 1.
  write_file("y.s", std::string(listing) + "\t.type g, @function\ng:\n\tret\n\t.size g, .-g\n");
  const ToolRun r = run_tool(GetParam().args);
  // The status is asserted first: after an unexpected one, checking standard output against the
  // schema would only hide the message on standard error.
  ASSERT_EQ(r.status, GetParam().status) << r.err;
  std::string why;
  EXPECT_TRUE(testing::fits_schema(r.out, why)) << why << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EveryOutput,
    ::testing::Values(OutputCase{"map", {"--json=-", "x.s"}, 0},
                      OutputCase{"map_of_one", {"--json=-", "--function=f", "x.s"}, 0},
                      OutputCase{"at", {"--at=x.c:2", "--json=-", "x.s"}, 0},
                      OutputCase{"at_view", {"--at=x.c:3", "--view", "--json=-", "x.s"}, 0},
                      OutputCase{"at_nothing", {"--at=x.c:9", "--json=-", "x.s"}, 0},
                      OutputCase{"at_asm", {"--at-asm=6", "--json=-", "x.s"}, 0},
                      OutputCase{"at_asm_label", {"--at-asm=4", "--json=-", "x.s"}, 0},
                      OutputCase{"diff", {"--diff", "--json=-", "x.s", "y.s"}, 1}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.label); });

// The check itself can fail: outputs with a field gone or of another type.
TEST(JsonContract, WhatBreaksAFieldDoesNotFit) {
  // Each text is well-formed JSON, so it has to be the schema that refuses it. Among them are a
  // "found" of 1 where a boolean belongs, a function without its required "mangled", an "at" that
  // names a file but no line, and a count of -1.
  const char* const broken[] = {
      "{\"files\":[],\"functions\":[],\"lines\":[]}",                // no version
      "{\"version\":2,\"files\":[],\"functions\":[],\"lines\":[]}",  // another version
      "{\"version\":1,\"files\":[],\"functions\":[],\"lines\":[{\"asm\":0,\"file\":0,\"line\":1}]}",
      "{\"version\":1,\"files\":[{\"name\":\"x\",\"path\":null,\"md5\":null,\"found\":1,\"stale\":false}],"
      "\"functions\":[],\"lines\":[]}",
      "{\"version\":1,\"files\":[],\"functions\":[{\"name\":\"f\",\"first\":1,\"last\":2,\"insns\":0,\"source\":null}],"
      "\"lines\":[]}",
      "{\"version\":1,\"at\":{\"file\":\"x.c\"},\"files\":[],\"functions\":[],\"lines\":[]}",
      "{\"version\":1,\"at\":{\"asm\":3},\"files\":[],\"functions\":[],\"lines\":[],\"view\":[{\"text\":\"x\"}]}",
      "{\"version\":1,\"functions\":[{\"name\":\"f\",\"mangled\":\"f\",\"old\":1,\"new\":-1,\"changed\":true,"
      "\"lines\":[]}]}",
  };
  for (const char* json : broken) {
    std::string why;
    EXPECT_FALSE(testing::fits_schema(json, why)) << json;
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// The editors' view (--at --view --json) is the text view line for line,
// with the same options: -C demangles both, or neither.
struct ViewCase {
  // The label names the test, and the options are given to the text run and the JSON run alike.
  const char* label;
  std::vector<const char*> options;
  const char* shown;      // a name the view must show
  const char* not_shown;  // and one it must not
};

class AtViewInJson : public ::testing::TestWithParam<ViewCase> {};

TEST_P(AtViewInJson, IsTheTextView) {
  ScratchDir dir;
  write_file("x.cc", "int sum(int n) {\n  return n + 1;\n}\n");
  // The function calls itself so that its name also stands as an operand, which is where the two
  // names of a ViewCase are looked for.
  write_file("x.s",
             "\t.file 1 \"x.cc\"\n\t.globl _Z3sumi\n\t.type _Z3sumi, @function\n_Z3sumi:\n\t.loc 1 2 0\n"
             "\tleal 1(%rdi), %eax\n\tcall _Z3sumi\n\tret\n\t.size _Z3sumi, .-_Z3sumi\n");
  std::vector<const char*> text_args = {"--at=x.cc:2", "--view", "-o", "-"};
  std::vector<const char*> json_args = {"--at=x.cc:2", "--view", "--json=-"};
  // Both runs get the same options in the same places, before the file name, so a difference
  // between the views cannot come from the arguments.
  for (const char* o : GetParam().options) text_args.push_back(o), json_args.push_back(o);
  text_args.push_back("x.s");
  json_args.push_back("x.s");
  const ToolRun text = run_tool(text_args);
  const ToolRun json = run_tool(json_args);
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(json.status, 0) << json.err;
  rapidjson::Document d;
  ASSERT_FALSE(d.Parse(json.out.c_str()).HasParseError()) << json.out;
  ASSERT_TRUE(d.HasMember("view") && d["view"].IsArray()) << json.out;
  std::string joined;
  // The view's lines are stored without their newlines, which are put back here to compare with
  // the text.
  for (const auto& line : d["view"].GetArray()) joined += std::string(line["text"].GetString()) + "\n";
  // The text marks the answer's lines with '>'; the editors mark them from "lines".
  std::string unmarked;
  // Takes the text a line at a time and relies on each line ending in a newline, the last one too,
  // since end + 1 is where the next line starts.
  for (std::size_t at = 0; at < text.out.size();) {
    const std::size_t end = text.out.find('\n', at);
    // Only the mark itself is dropped, and a line without one is kept whole. For ">abc" at 0 the
    // newline is at 4, from is 1, and the 4 characters "abc" and newline are kept.
    const std::size_t from = text.out[at] == '>' ? at + 1 : at;
    unmarked += text.out.substr(from, end + 1 - from);
    at = end + 1;
  }
  EXPECT_EQ(joined, unmarked);
  // Equal views alone would not show that -C had an effect: both runs could ignore it and still
  // agree. These two checks tell which form of the name was printed.
  EXPECT_NE(text.out.find(GetParam().shown), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find(GetParam().not_shown), std::string::npos) << text.out;
}

// The source line "int sum(int n)" does not contain "sum(int)" with its closing parenthesis, so
// source text shown in the view cannot upset the check of the mangled case.
INSTANTIATE_TEST_SUITE_P(Cases, AtViewInJson,
                         ::testing::Values(ViewCase{"mangled", {}, "call _Z3sumi", "sum(int)"},
                                           ViewCase{"demangled", {"-C"}, "call sum(int)", "call _Z3sumi"}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace weavasm
