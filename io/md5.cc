/*
 * Hashes bytes piece by piece through one heap-held libmd context, started at construction.
 */
#include "io/md5.h"

#include <sys/types.h>

#include <md5.h>

namespace weavasm {

struct Md5::Context {
  MD5_CTX ctx;
};

Md5::Md5() : ctx_(new Context) { MD5Init(&ctx_->ctx); }

// Defaulted here, where Context is complete, as unique_ptr's deleter requires.
Md5::~Md5() = default;

void Md5::update(const char* p, std::size_t n) {
  if (n > 0) MD5Update(&ctx_->ctx, reinterpret_cast<const std::uint8_t*>(p), n);
}

Md5Digest Md5::finish() {
  Md5Digest d{};
  MD5Final(d.data(), &ctx_->ctx);
  return d;
}

}  // namespace weavasm
