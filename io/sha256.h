// SHA-256, through libmd, for the page's Content-Security-Policy: a hash of
// each inline script and style it lets run; and the listing cache's keys.
#ifndef WEAVASM_IO_SHA256_H
#define WEAVASM_IO_SHA256_H

#include <string>
#include <string_view>

namespace weavasm {

/// The SHA-256 of `text`, in base64 (as a CSP source gives it).
std::string sha256_base64(std::string_view text);
/// The same in 64 hexadecimal digits (the listing cache's names and keys).
std::string sha256_hex(std::string_view text);

}  // namespace weavasm

#endif
