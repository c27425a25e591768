// CountedList: an append-only sequence whose elements never move.
//
// Records and caches are only ever appended to, and the run keeps references
// to elements (a stream registered with the pool, a cache being extended)
// while it appends more. A std::vector would move elements on growth; this
// list stores them in fixed-size chunks instead, so a reference stays valid
// until the list is destroyed, and element i is found in O(1).
//
// Memory: one chunk of ChunkSize elements is allocated only when the first
// element that needs it is appended, so an empty list costs no element
// storage. Elements are destroyed in order when the list is.
#ifndef WEAVASM_INDEX_COUNTED_LIST_H
#define WEAVASM_INDEX_COUNTED_LIST_H

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace weavasm {

template <class T, std::size_t ChunkSize>
class CountedList {
  static_assert(ChunkSize > 0 && (ChunkSize & (ChunkSize - 1)) == 0,
                "chunk size must be a power of two");

 public:
  CountedList() = default;
  CountedList(const CountedList&) = delete;
  CountedList& operator=(const CountedList&) = delete;
  ~CountedList() { clear(); }

  /// Constructs an element at the end. If the constructor throws, the list is
  /// unchanged (a chunk allocated for it is kept for the next append).
  template <class... Args>
  T& emplace_back(Args&&... args) {
    const std::size_t chunk = count_ / ChunkSize;
    if (chunk == chunks_.size()) {
      chunks_.reserve(chunks_.size() + 1);
      chunks_.push_back(static_cast<T*>(::operator new(sizeof(T) * ChunkSize)));
    }
    T* slot = chunks_[chunk] + count_ % ChunkSize;
    ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
    ++count_;
    return *slot;
  }

  T& operator[](std::size_t i) { return chunks_[i / ChunkSize][i % ChunkSize]; }
  const T& operator[](std::size_t i) const { return chunks_[i / ChunkSize][i % ChunkSize]; }

  T& back() { return (*this)[count_ - 1]; }
  const T& back() const { return (*this)[count_ - 1]; }

  /// The number of elements appended so far.
  std::size_t item_count() const { return count_; }
  bool empty() const { return count_ == 0; }

  /// Destroys the elements, first to last, and frees their chunks.
  void clear() {
    for (std::size_t i = 0; i < count_; ++i) (*this)[i].~T();
    for (T* c : chunks_) ::operator delete(c);
    chunks_.clear();
    count_ = 0;
  }

 private:
  std::vector<T*> chunks_;
  std::size_t count_ = 0;
};

}  // namespace weavasm

#endif
