// A hint to the processor that memory will be read soon, so that the reads
// of several pieces of scattered data overlap instead of waiting one after
// another. Nothing where the compiler offers no such hint.
//
// Thread contract: none needed; it reads and changes nothing.
#ifndef WEAVASM_IO_PREFETCH_H
#define WEAVASM_IO_PREFETCH_H

namespace weavasm {

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p, 0, 3);
#else
  (void)p;
#endif
}

}  // namespace weavasm

#endif
