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
#include <iterator>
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

  /// How many elements from i on (i < size()) lie after element i in its
  /// chunk: a walk over them needs no lookup each.
  std::size_t run_from(std::size_t i) const {
    const std::size_t in_chunk = ChunkSize - i % ChunkSize;
    return in_chunk < count_ - i ? in_chunk : count_ - i;
  }

  /// The number of elements appended so far.
  std::size_t item_count() const { return count_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  /// The last element; the list must not be empty.
  T& back() { return *(tail_ - 1); }
  const T& back() const { return *(tail_ - 1); }

  /// Element positions walked in order, or searched (std::lower_bound).
  template <class List, class Value>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    Iterator() = default;
    Iterator(List* list, std::size_t i) : list_(list), i_(i) {}
    reference operator*() const { return (*list_)[i_]; }
    pointer operator->() const { return &(*list_)[i_]; }
    reference operator[](difference_type n) const { return (*list_)[i_ + static_cast<std::size_t>(n)]; }
    Iterator& operator++() { return ++i_, *this; }
    Iterator operator++(int) { Iterator t = *this; ++i_; return t; }
    Iterator& operator--() { return --i_, *this; }
    Iterator operator--(int) { Iterator t = *this; --i_; return t; }
    Iterator& operator+=(difference_type n) { return i_ += static_cast<std::size_t>(n), *this; }
    Iterator& operator-=(difference_type n) { return i_ -= static_cast<std::size_t>(n), *this; }
    Iterator operator+(difference_type n) const { return Iterator(list_, i_ + static_cast<std::size_t>(n)); }
    friend Iterator operator+(difference_type n, const Iterator& it) { return it + n; }
    Iterator operator-(difference_type n) const { return Iterator(list_, i_ - static_cast<std::size_t>(n)); }
    difference_type operator-(const Iterator& o) const {
      return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }
    bool operator<(const Iterator& o) const { return i_ < o.i_; }
    bool operator>(const Iterator& o) const { return i_ > o.i_; }
    bool operator<=(const Iterator& o) const { return i_ <= o.i_; }
    bool operator>=(const Iterator& o) const { return i_ >= o.i_; }
    /// The element's position in the list.
    std::size_t index() const { return i_; }

   private:
    List* list_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = Iterator<CountedList, T>;
  using const_iterator = Iterator<const CountedList, const T>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, count_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, count_); }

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
    // The tail moves to the new chunk at once: should the element's
    // constructor throw, the next append still goes there.
    tail_ = slots + count_ % ChunkSize;
    tail_end_ = slots + ChunkSize;
    return tail_;
  }

  T** top_[top_size] = {};
  std::size_t count_ = 0;
  T* tail_ = nullptr;      // where the next element goes, while tail_ != tail_end_
  T* tail_end_ = nullptr;  // the end of the current chunk
};

}  // namespace weavasm

#endif
