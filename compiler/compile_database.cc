/*
 * Turns a JSON compile database into entries with whole, lexically normal paths, and answers from
 * them which compiles belong to a source or a header. CompileDatabase::read must fill the list
 * before the lookups, which return pointers into it: these hold only until the list changes. The
 * free functions then take one entry and work out its object, its dependency file, or a command
 * that writes a dependency rule, using compile_command's reading of the words. dependency_list
 * splits the text of such a rule back into whole paths.
 */
#include "compiler/compile_database.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <filesystem>

#include "compiler/compile_command.h"
#include "io/failure.h"
#include "io/file_store.h"
#include "io/platform.h"
#include "io/process.h"
#include "io/text.h"

namespace weavasm {

namespace {

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "d/a.tar.gz" gives "a.tar"; a dot that opens the name starts no extension, so ".name" stays
// whole.
std::string stem_of(const std::string& path) {
  const std::string b = base_name(path);
  const std::size_t dot = b.rfind('.');
  return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

// Falls back to the given path where none can be resolved, so that a source since deleted still
// compares by its name.
std::string real_or_self(const std::string& path) {
  const std::string r = platform::real_path(path);
  return r.empty() ? path : r;
}

// Null both for a missing member and for one that is not a string. The pointer reaches into the
// parsed document, so a caller that keeps the text must copy it.
const char* member_string(const rapidjson::Value& entry, const char* name) {
  const auto m = entry.FindMember(name);
  return m != entry.MemberEnd() && m->value.IsString() ? m->value.GetString() : nullptr;
}


}  // namespace

// Splits in one pass with the shell's quoting, but expands nothing. in_word is kept apart from
// word so that a quoted empty argument survives: a '' b gives three words, the second empty.
std::vector<std::string> command_words(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    // A backslash that ends the command has nothing to escape and falls through to the last
    // branch, which keeps it.
    if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
    } else if (c == '\'') {
      // Stops on the closing quote, which the outer loop then steps over. The word goes on after
      // it: a'b c'd is the one word "ab cd". Without a closing quote, the rest of the command
      // belongs to the word.
      for (++i; i < command.size() && command[i] != '\''; ++i) word += command[i];
    } else if (c == '"') {
      for (++i; i < command.size() && command[i] != '"'; ++i) {
        // Inside double quotes a backslash goes only before these four characters; before another
        // it stays, so "a\n" keeps both its backslash and its n.
        if (command[i] == '\\' && i + 1 < command.size() &&
            (command[i + 1] == '\\' || command[i + 1] == '"' || command[i + 1] == '$' || command[i + 1] == '`'))
          ++i;
        word += command[i];
      }
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The command line is split at the first call and kept in split_, so command_line must not change
// after that. The reference is into the entry itself and lives no longer than it.
const std::vector<std::string>& CompileEntry::words() const {
  if (!arguments.empty()) return arguments;
  if (split_.empty()) split_ = command_words(command_line);
  return split_;
}

namespace {

// Whether a whole path is lexically normal already (the names CMake
// writes): no empty, "." or ".." component, no '/' at its end.
bool is_normal_whole(const std::string& p) {
  if (p.empty() || p[0] != '/') return false;
  if (p.size() == 1) return true;
  if (p.back() == '/') return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '/') continue;
    if (i + 1 < p.size() && p[i + 1] == '/') return false;
    // Looks past the dots for the component's end: "/a/.." is refused, while "/a/.b" and "/a/..b"
    // are ordinary names and pass.
    if (i + 1 < p.size() && p[i + 1] == '.' &&
        (i + 2 == p.size() || p[i + 2] == '/' || (p[i + 2] == '.' && (i + 3 == p.size() || p[i + 3] == '/'))))
      return false;
  }
  return true;
}

}  // namespace

// Works on the text alone and follows no links. "../x.c" under "/b/d" gives "/b/x.c"; an empty
// path stays empty, and without a base a relative path stays relative.
std::string whole_path(const std::string& path, const std::string& base) {
  namespace fs = std::filesystem;
  if (is_normal_whole(path)) return path;
  std::string whole = fs::path(path.empty() || path[0] == '/' || base.empty() ? path : base + "/" + path)
                          .lexically_normal()
                          .generic_string();
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  return whole;
}

std::string database_in(const std::string& dir) {
  platform::FileId id;
  if (platform::kind_of(dir.c_str(), &id) == platform::Kind::regular) return dir;
  return (dir.empty() || dir.back() == '/' ? dir : dir + "/") + "compile_commands.json";
}

// Asks read_compile about a minimal command, so the list of source extensions is kept in one
// place.
bool is_compiled_source(const std::string& name) {
  return read_compile({"cc", "-c", name}).applies;
}

void CompileDatabase::read(const std::string& name, const std::string& cwd) {
  int error = 0;
  platform::FileInfo info;
  // Opened only to learn why it cannot be: read_whole_file tells no more than success or failure.
  const int fd = platform::open_regular(name.c_str(), &info, error);
  if (fd < 0) throw Failure(name, platform::describe_error(error));
  platform::close_fd(fd);
  std::string text;
  if (!platform::read_whole_file(name, text)) throw Failure(name, "cannot be read");
  // Parsing in place leaves the document's strings pointing into text, which is declared first so
  // that it outlives them. Whatever follows the closing bracket of the list is not looked at.
  rapidjson::Document doc;
  // Iterative: a list nested a million deep is a refusal, not a stack
  // overflow (the pool's values are freed without recursion too).
  doc.ParseInsitu<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag>(&text[0]);
  if (doc.HasParseError())
    throw Failure(name, std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " (at byte " +
                            std::to_string(doc.GetErrorOffset()) + ")");
  if (!doc.IsArray()) throw Failure(name, "not a compile database: no list of entries");
  const std::string base = whole_path(directory_part(name).empty() ? "." : directory_part(name), cwd);
  entries_.reserve(doc.Size());
  std::size_t n = 0;
  for (const rapidjson::Value& e : doc.GetArray()) {
    ++n;
    const auto bad = [&](const char* what) {
      return Failure(name, "entry " + std::to_string(n) + " has no " + what);
    };
    if (!e.IsObject()) throw bad("object");
    const char* directory = member_string(e, "directory");
    const char* file = member_string(e, "file");
    if (!directory) throw bad("\"directory\"");
    if (!file) throw bad("\"file\"");
    CompileEntry entry;
    // A relative directory is relative to the database's own.
    entry.directory = whole_path(directory, base);
    entry.file = whole_path(file, entry.directory);
    const auto arguments = e.FindMember("arguments");
    // "arguments" wins, and "command" is read only where there is no such list. An empty list is
    // therefore refused below even if the entry has a command.
    if (arguments != e.MemberEnd() && arguments->value.IsArray()) {
      for (const rapidjson::Value& w : arguments->value.GetArray())
        if (w.IsString()) entry.arguments.emplace_back(w.GetString(), w.GetStringLength());
    } else if (const char* command = member_string(e, "command")) {
      entry.command_line = command;
    }
    if (entry.arguments.empty() && entry.command_line.find_first_not_of(" \t\r\n") == std::string::npos)
      throw bad("\"arguments\" or \"command\"");
    if (const char* output = member_string(e, "output")) entry.output = whole_path(output, entry.directory);
    entries_.push_back(std::move(entry));
  }
}

// Compares names exactly, so `file` should be whole and normal as whole_path makes it. A source
// compiled several times gives several entries, in the database's order. Links are resolved only
// when no name matches, since that asks the file system about every entry.
std::vector<const CompileEntry*> CompileDatabase::entries_of(const std::string& file) const {
  std::vector<const CompileEntry*> out;
  for (const CompileEntry& e : entries_)
    if (e.file == file) out.push_back(&e);
  if (!out.empty()) return out;
  // Through links: the same file.
  const std::string real = real_or_self(file);
  for (const CompileEntry& e : entries_)
    if (real_or_self(e.file) == real) out.push_back(&e);
  return out;
}

// Guesses the sources of a header by name: for "/p/a.h", "/p/a.c" comes before "/q/a.cc". Within
// each group the database's order stays.
std::vector<const CompileEntry*> CompileDatabase::same_stem(const std::string& header) const {
  const std::string stem = stem_of(header), dir = directory_part(header);
  std::vector<const CompileEntry*> beside, elsewhere;
  for (const CompileEntry& e : entries_) {
    if (stem_of(e.file) != stem || e.file == header) continue;
    (directory_part(e.file) == dir ? beside : elsewhere).push_back(&e);
  }
  beside.insert(beside.end(), elsewhere.begin(), elsewhere.end());
  return beside;
}

// Ranks every entry by the leading characters it shares with the header, not by whole components:
// for "/p/lib/a.h", "/p/lib/b.c" scores 7 and "/p/list.c" 5. The stable sort leaves ties in the
// database's order.
std::vector<const CompileEntry*> CompileDatabase::nearest(const std::string& header) const {
  const auto common = [&](const std::string& file) {
    std::size_t n = 0;
    while (n < file.size() && n < header.size() && file[n] == header[n]) ++n;
    return n;
  };
  std::vector<std::pair<std::size_t, const CompileEntry*>> ranked;
  for (const CompileEntry& e : entries_) ranked.emplace_back(common(e.file), &e);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const CompileEntry*> out;
  for (const auto& r : ranked) out.push_back(r.second);
  return out;
}

std::vector<std::string> dependency_list(const std::string& text, const std::string& directory) {
  std::vector<std::string> out;
  // The first rule's prerequisites: from its colon to an end of line that
  // is not escaped.
  std::size_t at = 0;
  while (at < text.size()) {
    // A colon counts only before a space or a line end, so one inside a target's name does not end
    // it. npos is the largest value, so min picks whichever form was found.
    const std::size_t colon = text.find(": ", at);
    const std::size_t colon_end = text.find(":\n", at);
    const std::size_t c = std::min(colon, colon_end);
    if (c == std::string::npos) break;
    std::size_t i = c + 1;
    std::string word;
    const auto flush = [&] {
      if (!word.empty()) out.push_back(whole_path(word, directory));
      word.clear();
    };
    for (; i < text.size(); ++i) {
      const char ch = text[i];
      // An escaped line end separates words just as a space does, and must be tested before the
      // plain '\n' that ends the rule.
      if (ch == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
        flush();
        ++i;
      } else if (ch == '\\' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
        flush();
        i += 2;
      } else if (ch == '\\' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '#')) {
        word += text[++i];
      } else if (ch == '$' && i + 1 < text.size() && text[i + 1] == '$') {
        word += '$';
        ++i;
      } else if (ch == '\n') {
        break;
      } else if (ch == ' ' || ch == '\t' || ch == '\r') {
        flush();
      } else {
        word += ch;
      }
    }
    flush();
    break;  // -MP's phony rules after the first add nothing
  }
  return out;
}

// Captures a copy of the directory, so the function may outlive the entry. Relative names are
// looked up there, not in this process's current directory.
std::function<bool(const std::string&, std::string&)> response_files_of(const CompileEntry& entry) {
  const std::string dir = entry.directory;
  return [dir](const std::string& name, std::string& text) {
    return platform::read_whole_file(whole_path(name, dir), text);
  };
}

// listing_command has already dropped the build's dependency options and aimed -o at `file`, so
// changing -S to -M sends the rule there: "cc -c a.c -o a.o" becomes "cc -M a.c -o FILE -g1". A
// response file that held -c arrives as its words, so its -S is found too.
std::vector<std::string> dependency_command(const CompileEntry& entry, const std::string& file) {
  std::vector<std::string> words = listing_command(entry.words(), file, response_files_of(entry));
  for (std::string& w : words)
    if (w == "-S") w = "-M";
  return words;
}

std::string build_dependency_file(const CompileEntry& entry) {
  bool md = false;
  for (std::size_t i = 0; i < entry.words().size(); ++i) {
    const std::string& w = entry.words()[i];
    // An explicit -MF decides at once, wherever -MD or -MMD stands; those two alone lead to the
    // name made from the object below.
    if (w == "-MF" && i + 1 < entry.words().size()) return whole_path(entry.words()[i + 1], entry.directory);
    if (starts_with(w, "-MF") && w.size() > 3) return whole_path(w.substr(3), entry.directory);
    if (w == "-MD" || w == "-MMD") md = true;
  }
  if (!md) return std::string();
  const std::string object = object_of(entry);
  if (object.empty()) return std::string();
  // The dot must come after the last '/': "/b/v1.2/a" gives "/b/v1.2/a.d", not "/b/v1.d".
  const std::size_t dot = object.rfind('.');
  const std::size_t slash = object.rfind('/');
  return (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? object.substr(0, dot) : object) +
         ".d";
}

// The database's own "output" goes before what the command says. Otherwise "cc -c src/a.c" run in
// "/b" gives "/b/a.o", and a command that is not one source to one object gives an empty name.
std::string object_of(const CompileEntry& entry) {
  if (!entry.output.empty()) return entry.output;
  const ObjectCompile c = read_compile(entry.words(), response_files_of(entry));
  return c.applies ? whole_path(c.object, entry.directory) : std::string();
}

}  // namespace weavasm
