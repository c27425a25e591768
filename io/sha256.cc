/*
 * Hashes a text in one pass into a 32-byte array on the caller's stack, which each public function
 * then spells out as ASCII.
 */
#include "io/sha256.h"

#include <sys/types.h>

#include <sha2.h>

#include <cstdint>

namespace weavasm {

namespace {

// Taking the array by reference keeps its length in the type, so a buffer of another size does not
// compile.
void digest(std::string_view text, std::uint8_t (&d)[SHA256_DIGEST_LENGTH]) {
  SHA2_CTX ctx;
  SHA256Init(&ctx);
  SHA256Update(&ctx, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  SHA256Final(d, &ctx);
}

}  // namespace

std::string sha256_hex(std::string_view text) {
  std::uint8_t d[SHA256_DIGEST_LENGTH];
  digest(text, d);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    // High half first, so 0x0a gives "0a": a leading zero is kept.
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string sha256_base64(std::string_view text) {
  std::uint8_t d[SHA256_DIGEST_LENGTH];
  digest(text, d);
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < sizeof d; i += 3) {
    // Bytes past the digest's end count as zero. 32 is ten threes and two over, so the last round
    // (i = 30) has no third byte and ends in one '=', 44 characters in all.
    const std::uint32_t v = (std::uint32_t{d[i]} << 16) | (i + 1 < sizeof d ? std::uint32_t{d[i + 1]} << 8 : 0) |
                            (i + 2 < sizeof d ? d[i + 2] : 0);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < sizeof d ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < sizeof d ? alphabet[v & 63] : '=';
  }
  return out;
}

}  // namespace weavasm
