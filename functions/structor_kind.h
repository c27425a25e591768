// Which constructor or destructor a mangled name is.
//
// A C++ class's constructor is emitted as up to three symbols (C1, the
// complete object's; C2, the base object's; C3, allocating) and its
// destructor as up to three (D0 deleting, D1 complete, D2 base), which
// demangle to one name. structor_kind reads the kind from the mangled name
// (Itanium ABI), so that reports can tell them apart as nm does by symbol.
//
// Thread contract: none needed; a pure function.
#ifndef WEAVASM_FUNCTIONS_STRUCTOR_KIND_H
#define WEAVASM_FUNCTIONS_STRUCTOR_KIND_H

#include <string_view>

namespace weavasm {

/// "complete", "base", "allocating", "deleting", "complete inheriting" or
/// "base inheriting" for a constructor's or destructor's mangled name;
/// empty for any other name, and for one it cannot read.
std::string_view structor_kind(std::string_view mangled);

}  // namespace weavasm

#endif
