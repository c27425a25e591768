#include "compiler/compile_command.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "io/file_store.h"
#include "io/text.h"

namespace weavasm {

namespace {


std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_source(const std::string& word);

// The words before the compiler's arguments: launchers (ccache, a script
// of the build's) and the compiler, up to the first option, response file
// or source.
std::size_t program_words(const std::vector<std::string>& command) {
  std::size_t n = command.empty() ? 0 : 1;
  while (n < command.size() && !starts_with(command[n], "-") && !starts_with(command[n], "@") && !is_source(command[n]))
    ++n;
  return n;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A word as the compiler sees it, and the word of the command it came from
// when that is a response file (-1: the command's own).
struct Word {
  std::string text;
  long from;
};

// gcc gives up after this many response files (a file that names itself).
constexpr int response_file_limit = 2000;

void read_words(const std::string& word, long from, const ReadFile& read, int& budget, std::vector<Word>& out) {
  std::string text;
  if (word.size() < 1 || word[0] != '@' || !read || budget <= 0 || !read(word.substr(1), text)) {
    out.push_back(Word{word, from});
    return;
  }
  --budget;
  for (const std::string& w : response_file_words(text)) read_words(w, from, read, budget, out);
}

// The command's words with its response files read in.
std::vector<Word> compiler_words(const std::vector<std::string>& command, const ReadFile& read) {
  const std::size_t program = program_words(command);
  std::vector<Word> out;
  int budget = response_file_limit;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (i < program) out.push_back(Word{command[i], -1});
    else read_words(command[i], command[i].compare(0, 1, "@") == 0 ? static_cast<long>(i) : -1, read, budget, out);
  }
  return out;
}

// Options whose value is the next word.
bool takes_next(const std::string& w) {
  static const char* const names[] = {
      "-o", "-x", "-I", "-D", "-U", "-include", "-imacros", "-isystem", "-iquote", "-idirafter", "-iprefix",
      "-iwithprefix", "-iwithprefixbefore", "-isysroot", "-imultilib", "-MF", "-MT", "-MQ", "-MJ", "-Xpreprocessor",
      "-Xassembler", "-Xlinker", "-Xclang", "-Xanalyzer", "-mllvm", "-L", "-l", "-T", "-u", "-z", "-e", "-A", "-B",
      "-G", "-aux-info", "--param", "-arch", "-target", "--sysroot", "-dumpbase", "-dumpbase-ext", "-dumpdir",
      "-include-pch", "-ivfsoverlay", "--serialize-diagnostics"};
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return w == n; });
}

// Sources of the languages that compile to assembly, by extension.
bool is_source(const std::string& word) {
  static const char* const extensions[] = {"c",   "i",   "ii",  "cc",  "cp",  "cxx", "cpp", "CPP", "c++", "C",
                                           "m",   "mi",  "mm",  "M",   "mii", "f",   "for", "ftn", "F",   "FOR",
                                           "fpp", "FPP", "FTN", "f90", "f95", "f03", "f08", "F90", "F95", "F03",
                                           "F08", "d"};
  const std::string b = base_name(word);
  const std::size_t dot = b.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = b.substr(dot + 1);
  return std::any_of(std::begin(extensions), std::end(extensions), [&](const char* e) { return ext == e; });
}

// Options that make the compile something else than one to an object.
bool blocks_listing(const std::string& w) {
  return w == "-E" || w == "-M" || w == "-MM" || w == "-S" || w == "-fsyntax-only" || starts_with(w, "-flto") ||
         w == "-emit-llvm" || w == "--precompile";
}

// Dependency output and kept temporaries: the listing compile must not
// write them over the build's own.
bool dropped_alone(const std::string& w) {
  return w == "-MD" || w == "-MMD" || w == "-MP" || w == "-MG" || starts_with(w, "-Wp,-MD") ||
         starts_with(w, "-Wp,-MMD") || w == "-save-temps" || starts_with(w, "-save-temps=");
}
bool dropped_with_value(const std::string& w) { return w == "-MF" || w == "-MT" || w == "-MQ" || w == "-MJ"; }
bool dropped_joined(const std::string& w) {
  return w.size() > 3 && (starts_with(w, "-MF") || starts_with(w, "-MT") || starts_with(w, "-MQ") || starts_with(w, "-MJ"));
}

// What says where the optimisation record goes, or in which format: left
// out where the record is wanted beside the listing.
bool record_placed_alone(const std::string& w) {
  return starts_with(w, "-fsave-optimization-record") || starts_with(w, "-fno-save-optimization-record") ||
         starts_with(w, "-foptimization-record-file=") || starts_with(w, "-foptimization-record-format=") ||
         (starts_with(w, "-dumpdir") && w.size() > 8) || (starts_with(w, "-dumpbase") && w.size() > 9 && w[9] != '-');
}
bool record_placed_with_value(const std::string& w) {
  return w == "-dumpdir" || w == "-dumpbase" || w == "-dumpbase-ext" || w == "-foptimization-record-file";
}

// gcc's own options for its remarks, in the build: the listing compile
// writes the text it reads instead.
bool gcc_record_option(const std::string& w) {
  return starts_with(w, "-fopt-info") || starts_with(w, "-fsave-optimization-record");
}

bool names_gcc(const std::string& name) {
  return (name.find("gcc") != std::string::npos || name.find("g++") != std::string::npos) &&
         name.find("clang") == std::string::npos;
}

// gcc, by the compiler's name: gcc, g++, a cross or versioned one
// (x86_64-linux-gnu-gcc-12), not clang. A name that says neither (cc, c++)
// is the program its links lead to: Debian's cc is gcc through
// /etc/alternatives.
bool is_gcc(const std::vector<std::string>& command) {
  const std::size_t program = program_words(command);
  if (program == 0) return false;
  const std::string& word = command[program - 1];
  std::string compiler = base_name(word);
  if (!names_gcc(compiler) && compiler.find("clang") == std::string::npos)
    compiler = base_name(platform::real_path(platform::find_program(word, "")));
  return names_gcc(compiler);
}

// Where gcc's listing compile writes its remarks' text.
std::string text_record(const std::string& listing) { return listing + ".opt-info"; }

// A -g option that asks for debugging information (not only how it looks).
bool is_debug_level(const std::string& w) {
  if (w == "-g") return true;
  if (w.size() == 3 && w[1] == 'g' && w[2] >= '0' && w[2] <= '3') return true;
  return starts_with(w, "-ggdb") || starts_with(w, "-gdwarf") || starts_with(w, "-gstabs") ||
         starts_with(w, "-gxcoff") || starts_with(w, "-gvms") || starts_with(w, "-gline-") || w == "-gfull" ||
         w == "-gused" || starts_with(w, "-gcodeview");
}

}  // namespace

std::vector<std::string> response_file_words(const std::string& text) {
  std::vector<std::string> words;
  const std::size_t end = std::min(text.find('\0'), text.size());
  std::size_t at = 0;
  const auto skip_space = [&] {
    while (at < end && is_space(text[at])) ++at;
  };
  skip_space();
  while (at < end) {
    std::string word;
    bool single = false, dual = false, escaped = false;
    for (; at < end; ++at) {
      const char c = text[at];
      if (escaped) {
        word += c;
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (single) {
        if (c == '\'') single = false;
        else word += c;
      } else if (dual) {
        if (c == '"') dual = false;
        else word += c;
      } else if (is_space(c)) {
        break;
      } else if (c == '\'') {
        single = true;
      } else if (c == '"') {
        dual = true;
      } else {
        word += c;
      }
    }
    words.push_back(word);
    skip_space();
  }
  return words;
}

ObjectCompile read_compile(const std::vector<std::string>& command, const ReadFile& read) {
  ObjectCompile r;
  bool compile = false, blocked = false;
  std::size_t sources = 0, others = 0;
  std::string object;
  const std::vector<Word> words = compiler_words(command, read);
  for (std::size_t i = program_words(command); i < words.size(); ++i) {
    const std::string& w = words[i].text;
    if (w == "-c") {
      compile = true;
    } else if (blocks_listing(w)) {
      blocked = true;
    } else if (w == "-o") {
      if (i + 1 < words.size()) object = words[++i].text;
    } else if (starts_with(w, "-o") && w.size() > 2) {
      object = w.substr(2);
    } else if (takes_next(w)) {
      ++i;
    } else if (w.empty() || w[0] != '-') {
      if (is_source(w)) {
        ++sources;
        r.source = w;
      } else {
        ++others;
      }
    } else if (w == "-") {
      ++others;
    }
  }
  // An object on standard output has no name to put a listing beside.
  r.applies = compile && !blocked && sources == 1 && others == 0 && object != "-";
  if (!r.applies) return ObjectCompile{};
  if (object.empty()) {
    const std::string b = base_name(r.source);
    object = b.substr(0, b.rfind('.')) + ".o";
  }
  r.object = object;
  return r;
}

std::vector<std::string> listing_command(const std::vector<std::string>& command, const std::string& listing,
                                         const ReadFile& read, const RecordRequest& record) {
  const bool gcc = record.wanted && is_gcc(command);
  const bool record_alone = record.wanted && !gcc, record_text = gcc;
  const std::size_t program = program_words(command);
  const std::vector<Word> words = compiler_words(command, read);
  // What each word becomes in the listing compile, and whether it changed.
  std::vector<std::vector<std::string>> put(words.size());
  std::vector<bool> changed(words.size(), false);
  for (std::size_t i = 0; i < program; ++i) put[i].push_back(words[i].text);
  bool has_output = false, has_debug = false;
  const auto drop = [&](std::size_t i) { changed[i] = true; };
  for (std::size_t i = program; i < words.size(); ++i) {
    const std::string& w = words[i].text;
    if (w == "-c") {
      put[i] = {"-S"};
      drop(i);
    } else if (w == "-o" || (starts_with(w, "-o") && w.size() > 2)) {
      put[i] = {"-o", listing};
      drop(i);
      if (w == "-o" && i + 1 < words.size()) drop(++i);
      has_output = true;
    } else if (dropped_alone(w) || dropped_joined(w) || (record_alone && record_placed_alone(w)) ||
               (record_text && gcc_record_option(w))) {
      drop(i);
    } else if (dropped_with_value(w) || (record_alone && record_placed_with_value(w))) {
      drop(i);
      if (i + 1 < words.size()) drop(++i);
    } else if (takes_next(w)) {
      put[i] = {w};
      if (i + 1 < words.size()) {
        ++i;
        put[i] = {words[i].text};
      }
    } else {
      if (is_debug_level(w)) has_debug = true;
      put[i] = {w};
    }
  }
  // A response file stays the one word where none of its words changed.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size();) {
    std::size_t end = i + 1;
    const long from = words[i].from;
    if (from >= 0)
      while (end < words.size() && words[end].from == from) ++end;
    const bool kept = from >= 0 && std::none_of(changed.begin() + static_cast<std::ptrdiff_t>(i),
                                                changed.begin() + static_cast<std::ptrdiff_t>(end), [](bool c) { return c; });
    if (kept) {
      out.push_back(command[static_cast<std::size_t>(from)]);
    } else {
      for (std::size_t k = i; k < end; ++k) out.insert(out.end(), put[k].begin(), put[k].end());
    }
    i = end;
  }
  if (!has_output) {
    out.push_back("-o");
    out.push_back(listing);
  }
  if (!has_debug) out.push_back("-g1");
  if (record_alone) out.push_back("-fsave-optimization-record");
  if (record_text) out.push_back((record.notes ? "-fopt-info-all=" : "-fopt-info-optimized-missed=") + text_record(listing));
  return out;
}

std::string listing_record(const std::vector<std::string>& command, const std::string& listing) {
  return is_gcc(command) ? text_record(listing) : std::string();
}

bool compiles_once(const std::vector<std::string>& command) {
  const std::size_t program = program_words(command);
  if (!is_gcc(command)) return false;
  bool has_debug = false;
  for (std::size_t i = program; i < command.size(); ++i) {
    const std::string& w = command[i];
    if (starts_with(w, "@") || starts_with(w, "-gsplit-dwarf") || starts_with(w, "-Wp,")) return false;
    if (w == "-g0") has_debug = false;
    else if (is_debug_level(w)) has_debug = true;
    if (takes_next(w)) ++i;
  }
  return has_debug;
}

std::vector<std::string> one_compile_command(const std::vector<std::string>& command, const std::string& listing,
                                             const std::string& object) {
  const std::size_t program = program_words(command);
  std::vector<std::string> out(command.begin(), command.begin() + static_cast<std::ptrdiff_t>(program));
  bool deps = false, target = false, file = false, output = false;
  for (std::size_t i = program; i < command.size(); ++i) {
    const std::string& w = command[i];
    if (w == "-c") {
      out.push_back("-S");
    } else if (w == "-o" || (starts_with(w, "-o") && w.size() > 2)) {
      if (w == "-o") ++i;
      out.push_back("-o");
      out.push_back(listing);
      output = true;
    } else if (w == "-save-temps" || starts_with(w, "-save-temps=")) {
      // kept temporaries would be the listing's
    } else {
      if (w == "-MD" || w == "-MMD") deps = true;
      if (starts_with(w, "-MT") || starts_with(w, "-MQ")) target = true;
      if (starts_with(w, "-MF")) file = true;
      out.push_back(w);
      if (takes_next(w) && i + 1 < command.size()) out.push_back(command[++i]);
    }
  }
  if (!output) {  // the object's place was the default: the listing's is not
    out.push_back("-o");
    out.push_back(listing);
  }
  if (deps && !target) {
    out.push_back("-MQ");
    out.push_back(object);
  }
  if (deps && !file) {
    // Where gcc puts it for -MD alone: the object's name with .d.
    const std::size_t slash = object.rfind('/');
    const std::size_t dot = object.rfind('.');
    out.push_back("-MF");
    out.push_back((dot != std::string::npos && (slash == std::string::npos || dot > slash) ? object.substr(0, dot)
                                                                                           : object) +
                  ".d");
  }
  return out;
}

std::vector<std::string> assemble_command(const std::vector<std::string>& command, const std::string& listing,
                                          const std::string& object) {
  // The compiler alone: a cache before it would count an assembly it
  // cannot cache, and a distributor runs one where it is anyway.
  const std::size_t program = program_words(command);
  std::vector<std::string> out;
  if (program > 0) out.push_back(command[program - 1]);
  for (std::size_t i = program; i < command.size(); ++i) {
    const std::string& w = command[i];
    const bool with_next = w == "-Xassembler" || w == "-B" || w == "-target" || w == "--sysroot";
    if (with_next) {
      out.push_back(w);
      if (i + 1 < command.size()) out.push_back(command[++i]);
    } else if (starts_with(w, "-m") || starts_with(w, "-Wa,") || starts_with(w, "-B") || starts_with(w, "--target=") ||
               starts_with(w, "--sysroot=")) {
      out.push_back(w);
    } else if (takes_next(w)) {
      ++i;
    }
  }
  out.insert(out.end(), {"-c", listing, "-o", object});
  return out;
}

std::string annotated_name(const std::string& object) {
  const std::size_t slash = object.rfind('/');
  const std::size_t dot = object.rfind('.');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const bool has_extension = dot != std::string::npos && dot > base;  // ".name" is a name
  return (has_extension ? object.substr(0, dot) : object) + ".sss";
}

std::string listing_under(const std::string& dir, const std::string& name, const std::string& cwd) {
  namespace fs = std::filesystem;
  if (name.empty()) return std::string();
  std::string relative;
  if (name[0] != '/' && cwd.empty()) {
    relative = fs::path(name).lexically_normal().generic_string();
    if (relative == ".." || relative.compare(0, 3, "../") == 0) return std::string();
  } else {
    const std::string whole = fs::path(name[0] == '/' ? name : cwd + "/" + name).lexically_normal().generic_string();
    std::string base = cwd.empty() ? std::string() : fs::path(cwd).lexically_normal().generic_string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (!base.empty() && base != "/" && whole.compare(0, base.size() + 1, base + "/") == 0)
      relative = whole.substr(base.size() + 1);
    else if (whole.find_first_not_of('/') != std::string::npos)
      relative = whole.substr(whole.find_first_not_of('/'));
    else
      return std::string();
  }
  std::string top = dir;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  return top == "/" ? top + relative : top + "/" + relative;
}

}  // namespace weavasm
