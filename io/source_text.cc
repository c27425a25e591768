#include "io/source_text.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "io/buffer.h"
#include "io/line_reader.h"

namespace weavasm {

namespace {

// Large files are read in blocks of this size.
constexpr std::size_t read_block = 1024 * 1024;

}  // namespace

std::size_t LineHeads::add(const char* in, std::size_t n, char* out) {
  char* o = out;
  const char* p = in;
  const char* const e = in + n;
  const auto keep = [&](const char* from, std::size_t len) {
    if (o != from) std::memmove(o, from, len);
    o += len;
  };
  while (p < e) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
    const char* const stop = nl ? nl : e;
    if (dropping_) {
      if (!nl) break;
      dropping_ = false;
    } else if (static_cast<std::size_t>(stop - p) <= line_limit - stored_) {
      // Fits even if every byte counted: kept as it stands.
      keep(p, static_cast<std::size_t>(stop - p));
      if (!nl) {
        for (const char* q = p; q < stop; ++q) stored_ += *q != '\r';
        break;
      }
    } else {
      // Perhaps overlong: kept up to the limit's last character (carriage
      // returns after it are never seen either).
      const char* q = p;
      const char* kept_end = p;
      for (; q < stop; ++q) {
        if (*q == '\r') continue;
        if (stored_ == line_limit) break;
        ++stored_;
        kept_end = q + 1;
      }
      if (stored_ < line_limit) kept_end = q;  // the whole piece, its carriage returns too
      keep(p, static_cast<std::size_t>(kept_end - p));
      if (q < stop) dropping_ = true;
      if (!nl) break;
      dropping_ = false;
    }
    *o++ = '\n';
    stored_ = 0;
    p = nl + 1;
  }
  return static_cast<std::size_t>(o - out);
}

SourceText::~SourceText() { std::free(bytes_); }

void SourceText::attach(const char* name, const platform::FileId& id) {
  name_ = name;
  id_ = id;
}

void SourceText::load() {
  loaded_ = true;
  if (check_md5_) {
    Md5 md5;
    read_file(&md5);
    md5_differs_ = md5.finish() != expected_md5_;
  } else {
    read_file(nullptr);
  }
  plain_ = size_ == 0 || (!std::memchr(bytes_, '\r', size_) && !std::memchr(bytes_, '\0', size_));
}

void SourceText::read_file(Md5* md5) {
  platform::FileInfo info;
  const int fd = platform::open_regular(name_, &info);
  if (fd < 0) return;  // gone since pass 1: empty
  struct Closer {
    int fd;
    ~Closer() { platform::close_fd(fd); }
  } closer{fd};
  LineHeads heads;
  bool failed = false;  // a source that fails to read ends where it failed
  if (info.size <= whole_read_max) {
    if (info.size == 0) return;
    const std::size_t size = static_cast<std::size_t>(info.size);
    bytes_ = static_cast<char*>(std::malloc(size));
    if (!bytes_) throw std::bad_alloc();
    const std::size_t got = platform::read_at(fd, 0, bytes_, size, failed);
    if (md5) md5->update(bytes_, got);  // the bytes as read, before any is cut
    // Nothing to cut in a file shorter than one line may be.
    size_ = got <= line_limit ? got : heads.add(bytes_, got, bytes_);
    if (size_ < got / 2) {
      // Mostly overlong lines: give back what was cut.
      if (char* shrunk = static_cast<char*>(std::realloc(bytes_, size_ ? size_ : 1))) bytes_ = shrunk;
    }
    return;
  }
  Buffer block = make_buffer(read_block);
  std::size_t cap = 0;
  for (std::int64_t at = 0;;) {
    const std::size_t got = platform::read_at(fd, at, block.get(), read_block, failed);
    if (got == 0) break;
    if (md5) md5->update(block.get(), got);
    at += static_cast<std::int64_t>(got);
    if (size_ + got > cap) {
      // Room for the block as read; what is kept is at most that.
      const std::size_t want = cap + cap / 2 > size_ + got ? cap + cap / 2 : size_ + got;
      char* grown = static_cast<char*>(std::realloc(bytes_, want));
      if (!grown) throw std::bad_alloc();
      bytes_ = grown;
      cap = want;
    }
    size_ += heads.add(block.get(), got, bytes_ + size_);
    if (got < read_block) break;
  }
}

}  // namespace weavasm
