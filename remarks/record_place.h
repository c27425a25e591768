// Where the compilers put the record of a listing compiled with
// -S -o STEM.s -fsave-optimization-record: beside it,
//   clang: STEM.opt.yaml
//   gcc:   STEM.EXT.opt-record.json.gz, EXT the primary source's extension
//          (t.c compiled to g.s: g.c.opt-record.json.gz; gcc takes STEM
//          and the source's extension as the dump's base name)
// STEM is the listing's name without its last extension (".s", ".ss",
// ".S", whatever it is), directory kept.
//
// record_candidates gives these names in the order to try them: clang's,
// then gcc's with the source's extension when the source is known, then
// gcc's with the extensions gcc compiles as C, C++, Objective-C and
// Fortran (c, cc, cpp, cxx, c++, cp, C, CPP, i, ii, m, mm, f, f90, f95,
// F, F90). A listing without an extension, or "-", has none.
// find_record gives the first candidate that is a regular file, or "".
//
// Thread contract: none needed; nothing shared.
#ifndef WEAVASM_REMARKS_RECORD_PLACE_H
#define WEAVASM_REMARKS_RECORD_PLACE_H

#include <string>
#include <vector>

namespace weavasm {

/// The names a record of `listing` may have, in order; `source` is the
/// primary source's name ("" when not known).
std::vector<std::string> record_candidates(const std::string& listing, const std::string& source = std::string());

/// The first of record_candidates that is a regular file, or "".
std::string find_record(const std::string& listing, const std::string& source = std::string());

}  // namespace weavasm

#endif
