/*
 * Gathers message text in one buffer and hands it on in large pieces, to a stream or to a string.
 * Text enters through put(), which applies the line limit while one is set; what passes goes to
 * put_shown(), which adds the line prefix and flushes once the buffer is large. end_limit() calls
 * put_shown() directly, so its summary line is never itself counted.
 */
#include "io/diagnostics.h"

namespace weavasm {

namespace {
// Tested after an append, so the buffer can grow past this by the length of one text.
constexpr std::size_t flush_at = 64 * 1024;
}

Diagnostics::Diagnostics(std::FILE* err) : err_(err) {}

Diagnostics::Diagnostics(std::string& kept) : err_(nullptr), kept_(&kept) {}

Diagnostics::~Diagnostics() { flush(); }

void Diagnostics::put(std::string_view text) noexcept {
  if (!limited_) return put_shown(text);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t stop = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!mid_line_) {
      // Decided only where a line begins, so a line built from several put() calls is shown whole
      // or counted once. With a limit of 2, "a\nb\nc\n" shows a and b and leaves dropped_ at 1.
      dropping_ = shown_ >= limit_;
      if (dropping_) ++dropped_;
    }
    if (!dropping_) put_shown(text.substr(at, stop - at));
    mid_line_ = nl == std::string_view::npos;
    if (!mid_line_ && !dropping_) ++shown_;
    at = stop;
  }
}

void Diagnostics::limit_lines(std::uint64_t lines) noexcept {
  limited_ = true;
  limit_ = lines;
}

void Diagnostics::end_limit() noexcept {
  if (!limited_) return;
  limited_ = false;
  mid_line_ = dropping_ = false;
  if (dropped_ == 0) return;
  const std::uint64_t dropped = dropped_;
  dropped_ = 0;
  std::string prefix;
  prefix.swap(prefix_);  // the count is about every listing
  try {
    // 1733 as 1,733.
    const std::string digits = std::to_string(dropped);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      // For "1733" the comma falls at i = 1, where three digits remain.
      if (i && (digits.size() - i) % 3 == 0) grouped += ',';
      grouped += digits[i];
    }
    put_shown("\xe2\x80\xa6 and " + grouped + " more\n");
  } catch (...) {
    // no memory for the line: the count goes
  }
  prefix_.swap(prefix);
}

void Diagnostics::put_shown(std::string_view text) noexcept {
  try {
    if (prefix_.empty()) {
      buf_.append(text.data(), text.size());
    } else {
      // Each line begins with the prefix.
      for (std::size_t at = 0; at < text.size();) {
        if (line_start_) buf_.append(prefix_);
        const std::size_t nl = text.find('\n', at);
        const std::size_t stop = nl == std::string_view::npos ? text.size() : nl + 1;
        buf_.append(text.data() + at, stop - at);
        line_start_ = nl != std::string_view::npos;
        at = stop;
      }
    }
  } catch (...) {
    // No memory for the buffer: the text goes straight through, in order
    // (kept text, which needs memory too, is lost then).
    flush();
    if (err_) std::fwrite(text.data(), 1, text.size(), err_);
    return;
  }
  if (buf_.size() >= flush_at) flush();
}

void Diagnostics::put_number(std::uint32_t value, int digits) noexcept {
  char text[16];
  int len = 0;
  // The digits come out lowest first; testing len makes 0 give one digit. 7 with digits = 3
  // becomes "700" here and is reversed to "007".
  for (std::uint32_t v = value; v != 0 || len == 0; v /= 10) text[len++] = static_cast<char>('0' + v % 10);
  for (; len < digits && len < 10; ++len) text[len] = '0';
  char out[16];
  for (int i = 0; i < len; ++i) out[i] = text[len - 1 - i];
  put(std::string_view(out, static_cast<std::size_t>(len)));
}

void Diagnostics::flush() noexcept {
  if (!buf_.empty() && kept_) {
    try {
      kept_->append(buf_);
    } catch (...) {
      // no memory to keep it: it goes
    }
  }
  if (!buf_.empty() && err_) std::fwrite(buf_.data(), 1, buf_.size(), err_);
  // Emptied even when keeping or writing failed, so no text is handed over twice.
  buf_.clear();
  if (err_) std::fflush(err_);
}

}  // namespace weavasm
