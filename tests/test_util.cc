/*
 * Gives the tests a scratch directory, whole-file reads and writes, two kinds of stream for a run
 * to write to, and a check of JSON against the project's schema. ScratchDir changes the working
 * directory of the whole process, which is why tests can use bare file names and why two of them
 * cannot overlap in one process. Capture and Terminal each hand out a FILE and give back as text
 * what was written to it.
 */
#include "tests/test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace weavasm {
namespace testing {

bool fits_schema(const std::string& json, std::string& why) {
  // Compiled at the first call and kept until the process ends, so later calls only validate. A
  // schema that does not parse throws, because then no answer about `json` would mean anything.
  static const rapidjson::SchemaDocument* schema = [] {
    rapidjson::Document d;
    d.Parse(read_file(WEAVASM_SOURCE_DIR "/doc/weavasm.schema.json").c_str());
    if (d.HasParseError()) throw std::runtime_error("doc/weavasm.schema.json is not JSON");
    return new rapidjson::SchemaDocument(d);
  }();
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  if (doc.HasParseError()) {
    why = std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
          std::to_string(doc.GetErrorOffset());
    return false;
  }
  rapidjson::SchemaValidator validator(*schema);
  if (doc.Accept(validator)) return true;
  rapidjson::StringBuffer where, rule;
  // `where` points into the document and `rule` into the schema, so the message names both the
  // failing value and what it failed.
  validator.GetInvalidDocumentPointer().StringifyUriFragment(where);
  validator.GetInvalidSchemaPointer().StringifyUriFragment(rule);
  why = std::string("at ") + where.GetString() + ": fails " + rule.GetString() + " (" +
        validator.GetInvalidSchemaKeyword() + ")";
  return false;
}

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  static std::mt19937_64 rng{std::random_device{}()};
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path p = base / ("weavasm-test-" + std::to_string(rng()));
    // create_directory returns false when the name is already there, and the loop then draws
    // another number; other errors throw.
    if (fs::create_directory(p)) {
      path_ = p.string();
      break;
    }
  }
  old_cwd_ = fs::current_path().string();
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Leaves the directory before removing it. The error codes keep a failed clean-up from throwing
  // out of a destructor.
  fs::current_path(old_cwd_, ec);
  fs::remove_all(path_, ec);
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& name) {
  std::error_code ec;
  // Looks at the name itself, so a symbolic link counts even when its target is gone.
  return fs::exists(fs::symlink_status(name, ec));
}

Capture::Capture() : fp_(std::tmpfile()) {
  if (!fp_) throw std::runtime_error("tmpfile");
}

Capture::~Capture() { std::fclose(fp_); }

// Returns everything written so far, each time it is called. Reading to the end leaves the
// position there, so later writes are added behind.
std::string Capture::text() {
  std::fflush(fp_);
  std::string out;
  std::rewind(fp_);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp_)) > 0) out.append(buf, n);
  return out;
}

// Nothing reads the master side until text() is called, so a run has to write no more than the
// terminal buffers, or its write blocks.
Terminal::Terminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("posix_openpt");
  const char* name = ::ptsname(master_);
  const int slave = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) throw std::runtime_error("open the terminal");
  // Raw mode turns off output processing; otherwise each "\n" would arrive as "\r\n" and no
  // expected text would match.
  termios t{};
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  fp_ = ::fdopen(slave, "w");
  if (!fp_) throw std::runtime_error("fdopen");
}

Terminal::~Terminal() {
  // fclose also closes the slave descriptor, which fp_ took over through fdopen.
  std::fclose(fp_);
  ::close(master_);
}

// Unlike Capture::text, this uses up what it reads: a second call returns only what was written
// since.
std::string Terminal::text() {
  std::fflush(fp_);
  std::string out;
  char buf[4096];
  pollfd p{master_, POLLIN, 0};
  // What was written is there at once; a short wait for the last of it.
  while (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace testing
}  // namespace weavasm
