// MD5 digests of source files, through libmd (the BSD message-digest
// library): assemblers record each source's MD5 (DWARF 5), so a listing can
// tell whether the source at hand is the one it was compiled from. libmd is
// small, so it costs the tool's start nothing it could miss under a memory
// limit.
#ifndef WEAVASM_IO_MD5_H
#define WEAVASM_IO_MD5_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace weavasm {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void update(const char* p, std::size_t n);
  /// The digest of everything given; the object is spent after it.
  Md5Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> ctx_;
};

}  // namespace weavasm

#endif
