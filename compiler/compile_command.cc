#include "compiler/compile_command.h"

#include <algorithm>
#include <cstring>

namespace weavasm {

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_source(const std::string& word);

// The words before the compiler's arguments: launchers (ccache, a script
// of the build's) and the compiler, up to the first option or source.
std::size_t program_words(const std::vector<std::string>& command) {
  std::size_t n = command.empty() ? 0 : 1;
  while (n < command.size() && !starts_with(command[n], "-") && !is_source(command[n])) ++n;
  return n;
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

// A -g option that asks for debugging information (not only how it looks).
bool is_debug_level(const std::string& w) {
  if (w == "-g") return true;
  if (w.size() == 3 && w[1] == 'g' && w[2] >= '0' && w[2] <= '3') return true;
  return starts_with(w, "-ggdb") || starts_with(w, "-gdwarf") || starts_with(w, "-gstabs") ||
         starts_with(w, "-gxcoff") || starts_with(w, "-gvms") || starts_with(w, "-gline-") || w == "-gfull" ||
         w == "-gused" || starts_with(w, "-gcodeview");
}

}  // namespace

ObjectCompile read_compile(const std::vector<std::string>& command) {
  ObjectCompile r;
  bool compile = false, blocked = false;
  std::size_t sources = 0, others = 0;
  std::string object;
  for (std::size_t i = program_words(command); i < command.size(); ++i) {
    const std::string& w = command[i];
    if (w == "-c") {
      compile = true;
    } else if (blocks_listing(w)) {
      blocked = true;
    } else if (w == "-o") {
      if (i + 1 < command.size()) object = command[++i];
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

std::vector<std::string> listing_command(const std::vector<std::string>& command, const std::string& listing) {
  const std::size_t program = program_words(command);
  std::vector<std::string> out(command.begin(), command.begin() + static_cast<std::ptrdiff_t>(program));
  bool has_output = false, has_debug = false;
  for (std::size_t i = program; i < command.size(); ++i) {
    const std::string& w = command[i];
    if (w == "-c") {
      out.push_back("-S");
    } else if (w == "-o" || (starts_with(w, "-o") && w.size() > 2)) {
      if (w == "-o") ++i;
      out.push_back("-o");
      out.push_back(listing);
      has_output = true;
    } else if (dropped_alone(w) || dropped_joined(w)) {
      // left out
    } else if (dropped_with_value(w)) {
      ++i;
    } else if (takes_next(w)) {
      out.push_back(w);
      if (i + 1 < command.size()) out.push_back(command[++i]);
    } else {
      if (is_debug_level(w)) has_debug = true;
      out.push_back(w);
    }
  }
  if (!has_output) {
    out.push_back("-o");
    out.push_back(listing);
  }
  if (!has_debug) out.push_back("-g1");
  return out;
}

std::string annotated_name(const std::string& object) {
  const std::size_t slash = object.rfind('/');
  const std::size_t dot = object.rfind('.');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const bool has_extension = dot != std::string::npos && dot > base;  // ".name" is a name
  return (has_extension ? object.substr(0, dot) : object) + ".sss";
}

}  // namespace weavasm
