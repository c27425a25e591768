#include "io/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

namespace weavasm {
namespace {

struct Piece {
  std::size_t made = static_cast<std::size_t>(-1);
};

// Every piece made once and handed in order, in the slot it was made in,
// and never more than `slots` made ahead of the one handed next: with fewer
// slots than threads too, where the others wait for a slot.
TEST(WorkerPool, OrderedHandsEachPieceOnceInOrderAndMakesNoMoreThanItsSlotsAhead) {
  for (const std::size_t workers : {0, 1, 3, 7}) {
    WorkerPool pool(workers);
    for (const std::size_t slots : {1, 2, 3, 16}) {
      for (const std::size_t n : {0, 1, 5, 300}) {
        std::atomic<std::size_t> handed{0};
        std::atomic<bool> ahead{false};
        std::vector<Piece> outs;
        std::vector<std::size_t> order;
        pool.ordered(
            n, slots, outs,
            [&](std::size_t i, std::size_t thread, Piece& out) {
              if (i >= handed.load() + slots) ahead = true;
              EXPECT_LT(thread, pool.threads());
              out.made = i;
            },
            [&](std::size_t i, Piece& out) {
              EXPECT_EQ(out.made, i);
              order.push_back(i);
              handed = i + 1;
            });
        EXPECT_FALSE(ahead) << workers << " workers, " << slots << " slots, " << n;
        ASSERT_EQ(order.size(), n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(order[i], i);
        EXPECT_EQ(outs.size(), slots);
      }
    }
  }
}

}  // namespace
}  // namespace weavasm
