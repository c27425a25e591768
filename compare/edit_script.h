// The shortest edit script between two sequences (Myers' O(ND) algorithm),
// for comparing listings.
//
// Common heads and tails are matched first; the rest is searched up to a
// bound on the edits, so that two sequences with nothing in common cost
// O(N * bound), not O(N^2), and never more memory than (bound + 1)^2 ints:
// past the bound the rest is one deletion and one insertion, a script that
// is still right, if not the shortest.
//
// Thread contract: none; every call works on its own arguments.
#ifndef WEAVASM_COMPARE_EDIT_SCRIPT_H
#define WEAVASM_COMPARE_EDIT_SCRIPT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace weavasm {

/// One step of a script: keep a[a_at] as b[b_at], delete a[a_at], or
/// insert b[b_at].
struct Edit {
  enum Kind : std::uint8_t { keep, del, ins };
  Kind kind;
  std::uint32_t a_at;
  std::uint32_t b_at;
};

/// The room an edit script is found in, kept from call to call: a
/// comparison of many functions then allocates once, not once a step (the
/// threads of a comparison share one heap, and its lock was most of their
/// time).
struct EditWork {
  std::vector<long> v;
  std::vector<long> trace;  // V after each d, over k in [-d, d]: d * d longs before d's
  std::vector<Edit> middle;
};

/// Appends to `out` the edits that turn the n items of a into the m of b, in
/// order; same(i, j) says whether a[i] and b[j] are equal.
template <class Same>
void edit_script(std::size_t n, std::size_t m, Same&& same, EditWork& work, std::vector<Edit>& out,
                 std::size_t bound = 1024);

/// The same, in a script of its own.
template <class Same>
std::vector<Edit> edit_script(std::size_t n, std::size_t m, Same&& same, std::size_t bound = 1024) {
  EditWork work;
  std::vector<Edit> out;
  out.reserve(std::max(n, m));
  edit_script(n, m, same, work, out, bound);
  return out;
}

// ---- implementation

template <class Same>
void edit_script(std::size_t n, std::size_t m, Same&& same, EditWork& work, std::vector<Edit>& out,
                 std::size_t bound) {
  std::size_t head = 0;
  while (head < n && head < m && same(head, head)) ++head;
  std::size_t tail = 0;
  while (tail < n - head && tail < m - head && same(n - 1 - tail, m - 1 - tail)) ++tail;
  for (std::size_t i = 0; i < head; ++i)
    out.push_back(Edit{Edit::keep, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
  // The middle: a[a0, a1) against b[b0, b1).
  const std::size_t a0 = head, a1 = n - tail, b0 = head, b1 = m - tail;
  const long an = static_cast<long>(a1 - a0), bn = static_cast<long>(b1 - b0);
  const auto keep_or = [&](long x, long y) { return same(a0 + static_cast<std::size_t>(x), b0 + static_cast<std::size_t>(y)); };
  std::vector<long>& trace = work.trace;
  trace.clear();
  long found_d = -1;
  if (an > 0 || bn > 0) {
    const long max_d = std::min<long>(an + bn, static_cast<long>(bound));
    std::vector<long>& v = work.v;
    v.assign(2 * static_cast<std::size_t>(max_d) + 3, 0);
    const long off = max_d + 1;
    for (long d = 0; d <= max_d && found_d < 0; ++d) {
      for (long k = -d; k <= d; k += 2) {
        long x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
        long y = x - k;
        while (x < an && y < bn && keep_or(x, y)) ++x, ++y;
        v[off + k] = x;
        if (x >= an && y >= bn) {
          found_d = d;
          break;
        }
      }
      trace.insert(trace.end(), v.begin() + (off - d), v.begin() + (off + d + 1));
    }
    if (found_d >= 0) {
      // Back from the end, d by d.
      std::vector<Edit>& middle = work.middle;
      middle.clear();
      long x = an, y = bn;
      for (long d = found_d; d > 0; --d) {
        // d - 1's V, k in [-(d-1), d-1], begins after (d - 1)^2 values.
        const long* prev = trace.data() + static_cast<std::size_t>((d - 1) * (d - 1));
        const long k = x - y;
        const auto at = [&](long kk) { return prev[static_cast<std::size_t>(kk + d - 1)]; };
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const long pk = down ? k + 1 : k - 1;
        const long px = at(pk), py = px - pk;
        while (x > px + (down ? 0 : 1) && y > py + (down ? 1 : 0)) {
          --x, --y;
          middle.push_back(Edit{Edit::keep, static_cast<std::uint32_t>(a0 + static_cast<std::size_t>(x)),
                                static_cast<std::uint32_t>(b0 + static_cast<std::size_t>(y))});
        }
        if (down) {
          --y;
          middle.push_back(Edit{Edit::ins, static_cast<std::uint32_t>(a0 + static_cast<std::size_t>(x)),
                                static_cast<std::uint32_t>(b0 + static_cast<std::size_t>(y))});
        } else {
          --x;
          middle.push_back(Edit{Edit::del, static_cast<std::uint32_t>(a0 + static_cast<std::size_t>(x)),
                                static_cast<std::uint32_t>(b0 + static_cast<std::size_t>(y))});
        }
        x = px, y = py;
      }
      while (x > 0 && y > 0) {
        --x, --y;
        middle.push_back(Edit{Edit::keep, static_cast<std::uint32_t>(a0 + static_cast<std::size_t>(x)),
                              static_cast<std::uint32_t>(b0 + static_cast<std::size_t>(y))});
      }
      out.insert(out.end(), middle.rbegin(), middle.rend());
    } else {
      // Past the bound: all of a's middle goes, all of b's comes.
      for (std::size_t i = a0; i < a1; ++i)
        out.push_back(Edit{Edit::del, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(b0)});
      for (std::size_t j = b0; j < b1; ++j)
        out.push_back(Edit{Edit::ins, static_cast<std::uint32_t>(a1), static_cast<std::uint32_t>(j)});
    }
  }
  for (std::size_t i = 0; i < tail; ++i)
    out.push_back(Edit{Edit::keep, static_cast<std::uint32_t>(a1 + i), static_cast<std::uint32_t>(b1 + i)});
}

}  // namespace weavasm

#endif
