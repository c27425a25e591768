// CountedList: an append-only sequence whose elements never move.
//
// Records and marks are only ever appended to, and the run keeps references
// to elements while it appends more. A std::vector would move elements on
// growth; this list stores them in fixed-size chunks instead, so a reference
// stays valid until the list is destroyed, and element i is found in O(1).
//
// The chunks are found through a two-level table whose top level never
// moves either.
//
// Thread contract: one thread appends; once it is done, any number may read.
//
// Memory: a chunk of ChunkSize elements, and a table of 4096 chunk pointers,
// are allocated only when the first element that needs them is appended.
#ifndef WEAVASM_INDEX_COUNTED_LIST_H
#define WEAVASM_INDEX_COUNTED_LIST_H

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace weavasm {

template <class T, std::size_t ChunkSize>
class CountedList {
  static_assert(ChunkSize > 0 && (ChunkSize & (ChunkSize - 1)) == 0, "chunk size must be a power of two");
  static constexpr std::size_t mid_size = 4096;  // chunk pointers per table
  static constexpr std::size_t top_size = 256;   // tables: room for ChunkSize << 20 elements

 public:
  /// The most elements the list can hold.
  static constexpr std::size_t capacity = ChunkSize * mid_size * top_size;

  CountedList() = default;
  CountedList(const CountedList&) = delete;
  CountedList& operator=(const CountedList&) = delete;
  ~CountedList() { clear(); }

  /// Constructs an element at the end. If that throws (the constructor, or
  /// memory, or the list is full), the list is unchanged.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    // Within the current chunk: no table to walk (the listings' marks are
    // appended by the million).
    T* slot = tail_ != tail_end_ ? tail_ : next_chunk();
    ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
    tail_ = slot + 1;
    ++count_;
    return *slot;
  }

  T& operator[](std::size_t i) { return top_[i / ChunkSize / mid_size][i / ChunkSize % mid_size][i % ChunkSize]; }
  const T& operator[](std::size_t i) const {
    return top_[i / ChunkSize / mid_size][i / ChunkSize % mid_size][i % ChunkSize];
  }

  /// The number of elements appended so far.
  std::size_t item_count() const { return count_; }
  bool empty() const { return count_ == 0; }

  /// Destroys the elements, first to last, and frees their chunks.
  void clear() {
    for (std::size_t i = 0; i < count_; ++i) (*this)[i].~T();
    // The chunks made: those the elements needed, and one more where a
    // failed append made it.
    const std::size_t chunks = count_ / ChunkSize + 1;
    for (std::size_t c = 0; c < chunks && c < mid_size * top_size; ++c) {
      T**& table = top_[c / mid_size];
      if (!table) break;
      ::operator delete(table[c % mid_size]);
      table[c % mid_size] = nullptr;
    }
    for (T**& table : top_) {
      if (!table) break;
      delete[] table;
      table = nullptr;
    }
    count_ = 0;
    tail_ = tail_end_ = nullptr;
  }

 private:
  // The first slot of the chunk element count_ goes in, made if need be.
  T* next_chunk() {
    if (count_ == capacity) throw std::bad_alloc();
    const std::size_t chunk = count_ / ChunkSize;
    T**& table = top_[chunk / mid_size];
    if (!table) table = new T*[mid_size]();
    T*& slots = table[chunk % mid_size];
    if (!slots) slots = static_cast<T*>(::operator new(sizeof(T) * ChunkSize));
    tail_end_ = slots + ChunkSize;
    return slots + count_ % ChunkSize;
  }

  T** top_[top_size] = {};
  std::size_t count_ = 0;
  T* tail_ = nullptr;      // where the next element goes, while tail_ != tail_end_
  T* tail_end_ = nullptr;  // the end of the current chunk
};

}  // namespace weavasm

#endif
