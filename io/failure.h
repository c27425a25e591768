// Failure: the one exception type of a fatal failure.
//
// A stage that cannot go on throws a Failure carrying the text of the one
// "error: <text>" line the run will print: a fixed message, or a file name.
// The exception owns a copy of its text, so it stays valid however far it
// travels and whatever is destroyed on the way. Only the run catches it.
#ifndef WEAVASM_IO_FAILURE_H
#define WEAVASM_IO_FAILURE_H

#include <exception>
#include <string>
#include <utility>

namespace weavasm {

class Failure : public std::exception {
 public:
  explicit Failure(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

}  // namespace weavasm

#endif
