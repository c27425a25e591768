#include "io/source_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "io/buffer.h"
#include "io/failure.h"
#include "io/line_reader.h"
#include "io/line_scan.h"

namespace weavasm {

namespace {

// Large files are read in blocks of this size.
constexpr std::size_t stream_block = 1024 * 1024;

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
    if (!dropping_ && stored_ == 0) {
      // Whole lines short enough to be kept as they stand, many at a time.
      const char* const short_end = short_lines_end(p, e, line_limit);
      if (short_end != p) {
        keep(p, static_cast<std::size_t>(short_end - p));
        p = short_end;
        continue;
      }
    }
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

SourceText::~SourceText() {
  std::free(bytes_);
  platform::close_fd(fd_);
}

void SourceText::attach(std::string path, std::string name, int fd, const platform::FileInfo& found) {
  path_ = std::move(path);
  name_ = std::move(name);
  fd_ = fd;
  found_ = found;
}

namespace {

// Whether `now` still holds what `then` did: the same file, of the same
// size, not written to since. (Its change time moves when a name of it is
// removed, which changes nothing that is read.)
bool same_contents(const platform::FileInfo& then, const platform::FileInfo& now) {
  return then.id == now.id && then.size == now.size && then.mtime_ns == now.mtime_ns;
}

}  // namespace

void SourceText::changed() const { throw Failure(name_, reason::changed); }

void SourceText::make_room() {
  if (bytes_ || found_.size <= 0 || found_.size > whole_read_max) return;
  bytes_ = static_cast<char*>(std::malloc(static_cast<std::size_t>(found_.size)));
  if (!bytes_) throw std::bad_alloc();
}

// The descriptor pass 1 left, or the name opened again; the caller owns it.
int SourceText::take_descriptor() {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0) return fd;
  int error = 0;
  fd = platform::open_regular(path_.c_str(), nullptr, error);
  if (fd < 0) {
    if (error == ENOENT || error == platform::not_regular) changed();  // gone, or replaced
    throw Failure(name_, platform::describe_error(error));
  }
  return fd;
}

void SourceText::check_state(int fd) const {
  int error = 0;
  platform::FileInfo now;
  if (!platform::state_of(fd, now, error)) throw Failure(name_, platform::describe_error(error));
  if (!same_contents(found_, now)) changed();
}

namespace {

struct Closer {
  int fd;
  ~Closer() { platform::close_fd(fd); }
};

bool has_cr_or_nul(const char* p, std::size_t n) { return std::memchr(p, '\r', n) || std::memchr(p, '\0', n); }

}  // namespace

void SourceText::load() {
  const Closer closer{take_descriptor()};
  check_state(closer.fd);
  if (want_md5_) {
    Md5 md5;
    read_file(closer.fd, &md5);
    digest_ = md5.finish();
  } else {
    read_file(closer.fd, nullptr);
  }
  check_state(closer.fd);
  plain_ = size_ == 0 || !has_cr_or_nul(bytes_, size_);
}

std::size_t SourceText::begin_blocks(std::size_t block) {
  fd_ = take_descriptor();  // held until end_blocks, or the text's end
  check_state(fd_);
  block_ = block;
  return static_cast<std::size_t>((found_.size + static_cast<std::int64_t>(block) - 1) / static_cast<std::int64_t>(block));
}

void SourceText::read_block(std::size_t i, BlockFacts& facts, char* into) const {
  facts = BlockFacts{};
  const std::size_t at = i * block_;
  const std::size_t size = static_cast<std::size_t>(found_.size);
  facts.got = platform::read_at(fd_, static_cast<std::int64_t>(at), into, std::min(block_, size - at), facts.error);
  facts.cr_or_nul = has_cr_or_nul(into, facts.got);
  for_each_line(into, into + facts.got, [&](const char* start, const char* nl) {
    if (facts.line_feeds == 0) facts.first_feed = static_cast<std::size_t>(nl - into);
    else facts.longest = std::max(facts.longest, static_cast<std::size_t>(nl - start));
    facts.last_feed = static_cast<std::size_t>(nl - into);
    ++facts.line_feeds;
  });
}

bool SourceText::has_overlong_line(const std::vector<BlockFacts>& facts) {
  // The longest line: inside a block, or running over the ends of blocks.
  std::size_t run = 0;  // the bytes of the line still open at a block's end
  for (const BlockFacts& f : facts) {
    if (f.line_feeds == 0) {
      run += f.got;
      continue;
    }
    if (run + f.first_feed > line_limit || f.longest > line_limit) return true;
    run = f.got - f.last_feed - 1;
  }
  return run > line_limit;
}

void SourceText::check_blocks(const std::vector<BlockFacts>& facts) const {
  std::size_t total = 0;
  for (const BlockFacts& f : facts) {
    if (f.error) throw Failure(name_, platform::describe_error(f.error));
    total += f.got;
  }
  // No block reads more than it asks for: a short one leaves the sum short,
  // the file cut meanwhile.
  if (total != static_cast<std::size_t>(found_.size)) changed();
}

char* SourceText::keep_room(std::size_t size) {
  bytes_ = static_cast<char*>(std::malloc(size ? size : 1));
  if (!bytes_) throw std::bad_alloc();
  size_ = size;
  return bytes_;
}

void SourceText::end_blocks(bool odd) {
  const Closer closer{fd_};
  fd_ = -1;
  check_state(closer.fd);
  if (want_md5_) {
    Md5 md5;
    md5.update(bytes_, size_);
    digest_ = md5.finish();
  }
  plain_ = size_ == 0 || !odd;
}

void SourceText::end_in_file(bool odd) {
  check_state(fd_);
  if (want_md5_) {
    // In order, a block at a time: the text is never held.
    Md5 md5;
    const std::unique_ptr<char[]> room(new char[stream_block]);
    for (std::int64_t at = 0; at < found_.size; at += static_cast<std::int64_t>(stream_block)) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(found_.size - at, stream_block));
      read_at(at, room.get(), n);
      md5.update(room.get(), n);
    }
    digest_ = md5.finish();
    check_state(fd_);
  }
  in_file_ = true;
  plain_ = found_.size == 0 || !odd;
}

void SourceText::read_at(std::int64_t at, char* into, std::size_t n) const {
  int error = 0;
  const std::size_t got = platform::read_at(fd_, at, into, n, error);
  if (error) throw Failure(name_, platform::describe_error(error));
  if (got != n) changed();  // cut meanwhile
}

void SourceText::check_unchanged() const {
  if (in_file_) check_state(fd_);
}

void SourceText::read_file(int fd, Md5* md5) {
  LineHeads heads;
  int error = 0;
  std::int64_t total = 0;  // bytes read, before any is cut
  if (found_.size <= whole_read_max) {
    if (found_.size > 0) {
      const std::size_t size = static_cast<std::size_t>(found_.size);
      make_room();
      const std::size_t got = platform::read_at(fd, 0, bytes_, size, error);
      if (error) throw Failure(name_, platform::describe_error(error));
      total = static_cast<std::int64_t>(got);
      if (md5) md5->update(bytes_, got);  // the bytes as read, before any is cut
      // Nothing to cut in a file shorter than one line may be.
      size_ = got <= line_limit ? got : heads.add(bytes_, got, bytes_);
      if (size_ < got / 2) {
        // Mostly overlong lines: give back what was cut.
        if (char* shrunk = static_cast<char*>(std::realloc(bytes_, size_ ? size_ : 1))) bytes_ = shrunk;
      }
    }
  } else {
    // Each block is read to where its kept text goes, and cut there: the
    // kept bytes never overtake the ones still to be read. The room is the
    // file's size, or for a larger file (sparse ones have gigabytes of
    // overlong lines) enough to begin with.
    std::size_t cap = static_cast<std::size_t>(std::min<std::int64_t>(found_.size, std::int64_t{64} << 20)) + stream_block;
    bytes_ = static_cast<char*>(std::malloc(cap));
    if (!bytes_) throw std::bad_alloc();
    for (;;) {
      if (cap - size_ < stream_block) {
        const std::size_t want = cap + cap / 2;
        char* grown = static_cast<char*>(std::realloc(bytes_, want));
        if (!grown) throw std::bad_alloc();
        bytes_ = grown;
        cap = want;
      }
      char* const at = bytes_ + size_;
      const std::size_t got = platform::read_at(fd, total, at, stream_block, error);
      if (error) throw Failure(name_, platform::describe_error(error));
      if (got == 0) break;
      if (md5) md5->update(at, got);
      total += static_cast<std::int64_t>(got);
      size_ += heads.add(at, got, at);
      if (got < stream_block) break;
    }
  }
  // A file that reads short or long was written to meanwhile.
  if (total != found_.size) changed();
}

}  // namespace weavasm
