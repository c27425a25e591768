// Inlined into its callers, and a template made twice.
inline int square(int x) { return x * x; }

template <typename T>
__attribute__((noinline)) T twice(T v) {
    return v + v;
}
