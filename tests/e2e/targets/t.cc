// The C++ part of the program for the views on other targets: a class whose
// constructor is defined out of line (gcc makes its complete-object
// constructor an alias of the base one), an exception thrown and caught,
// a string constant, a global array, and a switch large enough for a jump
// table.
#include <stdexcept>

class Counter {
 public:
  explicit Counter(int start);
  int next() { return n_++; }

 private:
  int n_;
};

Counter::Counter(int start) : n_(start) {
  if (start < 0) throw std::invalid_argument("a negative start");
}

int steps[8] = {1, 2, 4, 8, 16, 32, 64, 128};

int count_from(int start) {
  try {
    Counter c(start);
    return c.next() + c.next();
  } catch (const std::invalid_argument&) {
    return -1;
  }
}

int choose(int x, int y) {
  switch (x) {
    case 0: return y + steps[1];
    case 1: return y * steps[2];
    case 2: return y - steps[3];
    case 3: return y ^ steps[4];
    case 4: return y | steps[5];
    case 5: return y & steps[6];
    case 6: return y << 3;
    case 7: return y >> 1;
    default: return count_from(y);
  }
}
