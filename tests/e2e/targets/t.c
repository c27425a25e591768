/* A small program for the views on other targets: a switch large enough
   for a jump table, a string constant, a global array, a loop, inline
   assembly with a label, a static function, a call. */
#include <stddef.h>

const char* const names[] = {"zero", "one", "two", "three", "four", "five", "six"};
int table[16] = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};

int pick(int x, int y) {
  switch (x) {
    case 0: return y + 3;
    case 1: return y * 7;
    case 2: return y - 11;
    case 3: return y ^ 19;
    case 4: return y | 23;
    case 5: return y & 31;
    case 6: return y << 5;
    case 7: return y >> 2;
    default: return -1;
  }
}

static int square(int x) { return x * x; }

int sum_squares(const int* v, int n) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += square(v[i]);
  return s;
}

void spin(void) { __asm__ volatile("nop\n1: nop" ::: "memory"); }

const char* name(int i) { return i >= 0 && i < 7 ? names[i] : "many"; }

int fib(size_t i) { return i < 16 ? table[i] : fib(i - 1) + fib(i - 2); }
