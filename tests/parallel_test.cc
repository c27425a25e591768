#include "io/parallel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace weavasm {
namespace {

struct Piece {
  std::size_t made = static_cast<std::size_t>(-1);
};

// Every piece made once and handed in order, in the slot it was made in:
// with fewer slots than threads too, where the others wait for a slot. A
// piece made more than `slots` ahead of the one handed next would fill that
// one's slot before it is handed.
TEST(WorkerPool, OrderedHandsEachPieceOnceInOrderFromItsOwnSlot) {
  for (const std::size_t workers : {0, 1, 3, 7}) {
    WorkerPool pool(workers);
    for (const std::size_t slots : {1, 2, 3, 16}) {
      for (const std::size_t n : {0, 1, 5, 300}) {
        std::vector<Piece> outs;
        std::vector<int> made(n, 0);  // each element written by its piece's make alone
        std::vector<std::size_t> order;
        pool.ordered(
            n, slots, outs,
            [&](std::size_t i, std::size_t thread, Piece& out) {
              EXPECT_LT(thread, pool.threads());
              ++made[i];
              out.made = i;
            },
            [&](std::size_t i, Piece& out) {
              EXPECT_EQ(out.made, i) << workers << " workers, " << slots << " slots, " << n;
              order.push_back(i);
            });
        ASSERT_EQ(order.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
          EXPECT_EQ(order[i], i);
          EXPECT_EQ(made[i], 1) << i;
        }
        EXPECT_EQ(outs.size(), slots);
      }
    }
  }
}

}  // namespace
}  // namespace weavasm
