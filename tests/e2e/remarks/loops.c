// Loops and calls whose fate the compilers' remarks tell.
#define N 1024

static inline float square(float x) { return x * x; }

__attribute__((noinline)) float slow(float x) { return x / 3.0f + 1.0f; }

void scale(float *restrict a, const float *restrict b, int n) {
  for (int i = 0; i < n; ++i)
    a[i] = square(b[i]) * 2.0f;
}

void chase(int *a, int n) {
  for (int i = 1; i < n; ++i)
    a[i] = a[a[i - 1]] + 1;
}

float use(float x) { return slow(x) + square(x); }
