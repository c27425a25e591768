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
// Response files (@file among the compiler's arguments) are read first, as
// gcc reads them, nested ones too: the rules apply to the words the
// compiler sees. A response file the listing compile needs no change in
// stays the one word, for the compiler to read itself; one with a word to
// drop or replace is given as its words.
//
// Thread contract: none needed; pure functions (the response files are read
// through the caller's function).
#ifndef WEAVASM_COMPILER_COMPILE_COMMAND_H
#define WEAVASM_COMPILER_COMPILE_COMMAND_H

#include <functional>
#include <string>
#include <vector>

namespace weavasm {

/// Reads the response file `name` into `text`. False when it cannot be
/// read: the word "@name" then stays a word, as gcc leaves it. An empty
/// function reads none.
using ReadFile = std::function<bool(const std::string& name, std::string& text)>;

/// The words of a response file's text, split as gcc splits them
/// (libiberty's buildargv): at white space outside quotes; '...' and
/// "..." quote (and are taken off), a backslash takes the next character
/// as it is, inside quotes too; the text ends at a NUL. Only white space:
/// no words.
std::vector<std::string> response_file_words(const std::string& text);

struct ObjectCompile {
  /// Whether the command compiles one source to one object.
  bool applies = false;
  std::string source;
  /// The object it writes: -o's, else the source's name without its
  /// directory, with ".o" for its extension.
  std::string object;
};

/// Reads `command` (the compiler and its arguments, launchers first).
ObjectCompile read_compile(const std::vector<std::string>& command, const ReadFile& read = ReadFile());

/// What the listing compile writes of the compiler's optimisation record,
/// for --remarks.
struct RecordRequest {
  bool wanted = false;
  /// The analysis remarks too (gcc's notes: a sixth more of its compile's
  /// time).
  bool notes = false;
};

/// The command that compiles the same source to `listing` instead. With
/// `record`, the compile also writes the remarks, where listing_record
/// says:
///   - gcc (told by its name, as compiles_once tells it): its -fopt-info
///     text, -fopt-info-optimized-missed=RECORD (-fopt-info-all=RECORD for
///     the notes), and none of the build's own -fopt-info and
///     -fsave-optimization-record options (gcc's JSON record made its
///     compile a third slower and its memory 3.7 times, measured on the
///     bench's program; its text costs nothing measurable);
///   - any other compiler (clang, and `cc`, which may be either):
///     -fsave-optimization-record, its record beside the listing where
///     remarks/record_place.h finds it (clang's LISTING-STEM.opt.yaml, gcc's
///     LISTING-STEM.EXT.opt-record.json.gz), and none of the options that
///     would put it elsewhere or in another format
///     (-fsave-optimization-record=FORMAT, -foptimization-record-file=,
///     -fno-save-optimization-record, -dumpdir, -dumpbase, -dumpbase-ext).
/// The record's options are never given to the build's own compile: gcc
/// writes them into the object's DW_AT_producer. Every job that makes a
/// listing compile of its own passes `record` as --remarks asks: the
/// annotation then reads the record listing_record names, or the one beside
/// the listing.
std::vector<std::string> listing_command(const std::vector<std::string>& command, const std::string& listing,
                                         const ReadFile& read = ReadFile(), const RecordRequest& record = {});

/// The record the listing compile of `command` to `listing` writes when
/// asked: LISTING.opt-info for gcc; "" for the others, whose record lies
/// beside the listing under the compiler's own name for it.
std::string listing_record(const std::vector<std::string>& command, const std::string& listing);

/// Whether the build's compile can be one compile to the listing and then
/// the listing assembled, for the same object: gcc makes the object of a
/// compile byte for byte from the listing it writes (checked by the tests,
/// per flags, at -O0 to -O3, -g to -g3, -fPIC, -ffunction-sections, C and
/// C++), where the compile has line information of its own (a -g option:
/// the listing compile would add -g1 otherwise), splits no debugging
/// information (-gsplit-dwarf: the assembler writes the .dwo), reads no
/// response file and writes no dependencies but through -MD, -MMD, -MF,
/// -MT, -MQ, -MP. gcc is told by the compiler's name (gcc, g++, a cross or
/// versioned one: x86_64-linux-gnu-gcc-12), or for a name that says
/// neither (cc, c++), by the name of the program its links lead to on PATH:
/// clang's objects differ from its listings' (the order of .eh_frame).
bool compiles_once(const std::vector<std::string>& command);

/// The one compile: `command` to `listing` as listing_command makes it,
/// but with the build's dependency options kept and aimed at `object` (-MQ
/// OBJECT unless -MT or -MQ names the target, -MF OBJECT.d beside it where
/// -MD or -MMD alone named none), so that the build's dependency file is
/// the one it would have had.
std::vector<std::string> one_compile_command(const std::vector<std::string>& command, const std::string& listing,
                                             const std::string& object);

/// The listing assembled to `object` by the same compiler (without the
/// launchers before it): -c LISTING -o OBJECT, with the options that tell the
/// assembler the target (-m..., -Wa,..., -Xassembler ..., -B ..., --target,
/// -target, --sysroot); no -g (the listing's own debugging directives stand).
std::vector<std::string> assemble_command(const std::vector<std::string>& command, const std::string& listing,
                                          const std::string& object);

/// The annotated listing's name for `object`: its extension (after the last
/// '.' of its last component) replaced by ".sss", or ".sss" added.
std::string annotated_name(const std::string& object);

/// Where the annotated listing `name` goes under --out-dir `dir`, always
/// inside it: by its path relative to `cwd` (the current directory, a whole
/// path) once made whole and lexically normal (".", "..", repeated '/'),
/// or, for a listing outside `cwd`, by its whole path without the leading
/// '/'. Empty when no such path can be told (no `cwd`, and a relative name
/// that climbs out of it).
std::string listing_under(const std::string& dir, const std::string& name, const std::string& cwd);

}  // namespace weavasm

#endif
