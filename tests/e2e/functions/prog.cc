/*
 * Small integer loops and a name lookup, which main combines into an exit status that depends on
 * the argument count.
 */
#include "table.h"

// Squares 0 to a - 1, so 4 gives 14; noinline keeps the call from hot real.
static __attribute__((noinline)) int sum_squares(int a) {
    int s = 0;
    for (int i = 0; i < a; ++i)
        s += square(i);
    return s;
}

__attribute__((section(".text.hot_path"))) int hot(int x) {
    return sum_squares(x) + 1;
}

int apply(int n) {
    auto scale = [n](int k) __attribute__((noinline)) { return k * n; };
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += scale(i);
    // The double instance yields 5.0, so the comparison adds 1: for n = 3, 9 + 6 + 1 = 16.
    return total + twice(n) + (twice(2.5) > 4.0);
}

const char* pick(int k) {
    static const char* const names[] = {"zero", "one", "two"};
    // The index wraps, so 4 gives "one".
    return names[k % 3];
}

int main(int argc, char**) {
    // Adds the name's first character, not its address: argc 1 gives 1 + 3 + 'o'.
    return hot(argc) + apply(argc) + *pick(argc);
}

int sum_all(const int* v, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += v[i];
    return s;
}
