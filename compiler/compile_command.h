// What a compiler command line does, as far as --launch needs to know: is
// it the compile of one source to one object, and if so, the same compile
// to a listing instead.
//
// The command is a gcc or clang command, maybe behind launchers (ccache, a
// script: the words before the first option or source). It compiles one
// source to an object when it has -c, exactly one input that is a source of
// a compiled language (by its extension: C, C++, Objective-C, Fortran, D,
// preprocessed forms), and none of -E, -M, -MM, -S, -fsyntax-only, -flto.
// The listing compile is the same command with -c replaced by -S, the
// object by the listing, the dependency options (-MD, -MMD, -MF, -MT, -MQ,
// -MP, -Wp,-MD..., -Wp,-MMD...) and -save-temps... left out, and -g1 added
// where no -g option is given.
//
// Thread contract: none needed; pure functions.
#ifndef WEAVASM_COMPILER_COMPILE_COMMAND_H
#define WEAVASM_COMPILER_COMPILE_COMMAND_H

#include <string>
#include <vector>

namespace weavasm {

struct ObjectCompile {
  /// Whether the command compiles one source to one object.
  bool applies = false;
  std::string source;
  /// The object it writes: -o's, else the source's name without its
  /// directory, with ".o" for its extension.
  std::string object;
};

/// Reads `command` (the compiler and its arguments, launchers first).
ObjectCompile read_compile(const std::vector<std::string>& command);

/// The command that compiles the same source to `listing` instead.
std::vector<std::string> listing_command(const std::vector<std::string>& command, const std::string& listing);

/// The annotated listing's name for `object`: its extension (after the last
/// '.' of its last component) replaced by ".sss", or ".sss" added.
std::string annotated_name(const std::string& object);

}  // namespace weavasm

#endif
