#include "driver/text_writer.h"

namespace weavasm {

TextWriter::TextWriter(std::FILE* fp, const char* fail_text, std::size_t capacity)
    : fp_(fp), fail_text_(fail_text), buf_(make_buffer(capacity)), pos_(buf_.get()),
      cap_end_(buf_.get() + capacity), cap_(capacity) {}

TextWriter::~TextWriter() { close_quietly(); }

void TextWriter::fail() {
  if (failed_) return;
  failed_ = true;
  pos_ = buf_.get();
  if (fail_text_) throw fail_text_;
}

void TextWriter::write_out(const char* p, std::size_t n) {
  if (failed_ || !fp_ || n == 0) return;
  if (std::fwrite(p, 1, n, fp_) != n) fail();
}

void TextWriter::flush() {
  const std::size_t n = static_cast<std::size_t>(pos_ - buf_.get());
  pos_ = buf_.get();
  write_out(buf_.get(), n);
  if (!failed_ && fp_ && std::fflush(fp_) != 0) fail();
}

void TextWriter::put_slow(const char* p, std::size_t n) {
  if (failed_) return;
  const std::size_t buffered = static_cast<std::size_t>(pos_ - buf_.get());
  if (buffered + n <= cap_ * 2 && n < cap_) {
    // Top the buffer up, write it whole, keep the rest.
    const std::size_t room = cap_ - buffered;
    std::memcpy(pos_, p, room);
    pos_ = buf_.get();
    write_out(buf_.get(), cap_);
    std::memcpy(pos_, p + room, n - room);
    pos_ += n - room;
    return;
  }
  const std::size_t pending = buffered;
  pos_ = buf_.get();
  write_out(buf_.get(), pending);
  write_out(p, n);
}

void TextWriter::close() {
  if (closed_) return;
  closed_ = true;
  flush();
  if (fp_ && fail_text_) {
    std::FILE* fp = fp_;
    fp_ = nullptr;
    if (std::fclose(fp) != 0) fail();
  }
}

void TextWriter::close_quietly() {
  try {
    close();
  } catch (const char*) {
    // The run has already reported its failure.
  }
  if (fp_ && fail_text_) {
    std::fclose(fp_);
    fp_ = nullptr;
  }
}

}  // namespace weavasm
