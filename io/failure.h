// Failure: the one exception type of a fatal failure.
//
// A stage that cannot go on throws a Failure carrying the text of the one
// "error: <text>" line the run will print: a fixed message, or a file name,
// and why, where that is known (the system's word for it, or a short
// phrase). The exception owns copies of both, so they stay valid however far
// it travels and whatever is destroyed on the way. Only the run catches it,
// and it decides whether the reason is shown.
#ifndef WEAVASM_IO_FAILURE_H
#define WEAVASM_IO_FAILURE_H

#include <exception>
#include <string>
#include <utility>

namespace weavasm {

class Failure : public std::exception {
 public:
  explicit Failure(std::string text, std::string reason = std::string())
      : text_(std::move(text)), reason_(std::move(reason)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  /// Why, or empty when nothing more is known.
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string text_;
  std::string reason_;
};

/// Reasons that are not the system's own words.
namespace reason {
constexpr const char* not_regular = "not a regular file";
constexpr const char* is_listing = "is the listing";
constexpr const char* is_source = "is a source of the listing";
constexpr const char* annotated_name = "is the annotated listing's name (this output does not assemble)";
constexpr const char* changed = "changed while it was read";
constexpr const char* out_of_memory = "out of memory";
constexpr const char* bad_extension = "extension is not .s or .ss";
}  // namespace reason

}  // namespace weavasm

#endif
