#include "source/line_offsets.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "io/failure.h"
#include "io/line_scan.h"

namespace weavasm {

namespace {

void report_short_file(Diagnostics& diag, const SourceFile& file, std::uint32_t first) {
  diag.put("file name \"");
  diag.put(file.name.c_str());  // as a C string would print: up to a NUL
  diag.put("\": has no line number ");
  diag.put_number(first);
  diag.put('\n');
}

void report_changed_source(Diagnostics& diag, const SourceFile& file) {
  diag.put("file name \"");
  diag.put(file.name.c_str());
  diag.put("\": differs from the compiled source (md5)\n");
}

}  // namespace

std::uint32_t first_window_line(const SourceFile& file, std::uint32_t radius) {
  const std::uint32_t first = file.first_src_line;
  return first > radius ? first - radius : 1;
}

namespace {

std::uint64_t feeds_of(const Source& source) {
  const std::string_view text = source.fi.text();
  return count_line_feeds(text.data(), text.data() + text.size());
}

// The lines that begin after the line feeds of [p, e), at `out`, as
// offsets from `begin`.
template <class Out>
void put_starts(const char* begin, const char* p, const char* e, Out out) {
  for_each_line(p, e, [&](const char*, const char* nl) { *out++ = nl + 1 - begin; });
}

// Room for the starts of a text of `feeds` line feeds, taken once.
void starts_room(Source& source, std::uint64_t feeds) {
  source.line_offsets.clear();
  source.line_offsets.reserve(static_cast<std::size_t>(feeds) + 1);
}

// Where every line of the text read begins, in the room made for them.
void record_starts(Source& source) {
  const std::string_view text = source.fi.text();
  source.line_offsets.push_back(0);
  put_starts(text.data(), text.data(), text.data() + text.size(), std::back_inserter(source.line_offsets));
}

// Counted first, so that the offsets take their room once.
void index_text(Source& source) {
  starts_room(source, feeds_of(source));
  record_starts(source);
}

}  // namespace

void index_lines(Source& source) {
  if (!source.shown_lines.empty()) return source.fi.load_lines(source.shown_lines, source.line_offsets);
  source.fi.load();
  index_text(source);
}

SourcesRead::SourcesRead(std::vector<Source*> sources) : sources_(std::move(sources)), feeds_(sources_.size(), 0) {
  for (Source* s : sources_) {
    try {
      if (s->shown_lines.empty()) s->fi.make_room();
    } catch (...) {
      s->read_error = std::current_exception();
    }
  }
}

void SourcesRead::read(std::size_t i) noexcept {
  Source& s = *sources_[i];
  if (s.read_error) return;
  try {
    if (!s.shown_lines.empty()) return index_lines(s);  // read and indexed at once
    s.fi.load();
    feeds_[i] = feeds_of(s);
  } catch (...) {
    s.read_error = std::current_exception();
  }
}

void SourcesRead::settle() {
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    Source& s = *sources_[i];
    if (s.read_error || !s.shown_lines.empty()) continue;
    try {
      starts_room(s, feeds_[i]);
    } catch (...) {
      s.read_error = std::current_exception();
    }
  }
}

void SourcesRead::index(std::size_t i) noexcept {
  Source& s = *sources_[i];
  if (!s.read_error && s.shown_lines.empty()) record_starts(s);
}

bool SourceBlocks::wanted(const Source& source, const SourceBlocking& blocking) {
  // Some lines' MD5 is made as they are read, in order.
  const std::int64_t size = source.fi.file_size();
  return size >= blocking.smallest && size / 2 >= static_cast<std::int64_t>(blocking.block) &&
         (source.shown_lines.empty() || !source.fi.wants_md5());
}

SourceBlocks::SourceBlocks(Source& source, std::size_t block, std::size_t threads)
    : source_(source), block_(block), some_lines_(!source.shown_lines.empty()),
      facts_(source.fi.begin_blocks(block)) {
  for (std::size_t t = 0; t < threads; ++t) rooms_.emplace_back(new char[block]);
  if (!some_lines_) return;
  starts_.resize(threads);
  kept_.assign(facts_.size(), 0);
  odd_.assign(facts_.size(), 0);
}

std::size_t SourceBlocks::keep(std::size_t i, std::size_t thread, char* bytes, char* out) {
  std::vector<std::int64_t>& starts = starts_[thread];
  LineFilter filter(source_.shown_lines, starts, before_[i] + 1);
  // Only counted: cut where it stands, in the thread's room.
  const std::size_t n = filter.add(bytes, facts_[i].got, out ? out : bytes, kept_[i]);
  if (out) std::copy(starts.begin() + 1, starts.end(), source_.line_offsets.begin() + 1 + before_[i]);
  return n;
}

bool SourceBlocks::read_again(std::size_t i, char* into) {
  SourceText::BlockFacts again;
  source_.fi.read_block(i, again, into);
  if (!again.error && again.got == facts_[i].got && again.line_feeds == facts_[i].line_feeds) return true;
  facts_[i] = again;
  facts_[i].got = 0;  // read otherwise the second time: the blocks are short for check_blocks
  return false;
}

void SourceBlocks::step(std::size_t i, std::size_t thread) {
  char* const room = rooms_[thread].get();
  switch (round_) {
    case Round::learn:
      return source_.fi.read_block(i, facts_[i], room);
    case Round::size:
      if (read_again(i, room)) kept_[i] = keep(i, thread, room, nullptr);
      return;
    case Round::place:
      if (some_lines_) {
        if (!read_again(i, room)) return;
        char* const out = text_ + kept_[i];
        const std::size_t n = keep(i, thread, room, out);
        odd_[i] = std::memchr(out, '\r', n) || std::memchr(out, '\0', n);
        return;
      }
      // The file whole, straight into its place.
      char* const p = text_ + i * block_;
      if (!read_again(i, p)) return;
      put_starts(text_, p, p + facts_[i].got, source_.line_offsets.data() + before_[i] + 1);
      return;
  }
}

bool SourceBlocks::settle() {
  SourceText& text = source_.fi;
  text.check_blocks(facts_);
  switch (round_) {
    case Round::learn: {
      rooms_.resize(some_lines_ ? rooms_.size() : 0);  // the file whole is read into its place
      if (SourceText::has_overlong_line(facts_)) {
        // Cut lines move what follows them: read again, in order.
        index_lines(source_);
        return false;
      }
      std::uint64_t feeds = 0;
      before_.resize(facts_.size());
      for (std::size_t i = 0; i < facts_.size(); ++i) {
        before_[i] = feeds;
        feeds += facts_[i].line_feeds;
      }
      source_.line_offsets.assign(static_cast<std::size_t>(feeds) + 1, 0);
      if (some_lines_) {
        round_ = Round::size;
      } else {
        text_ = text.keep_room(static_cast<std::size_t>(text.file_size()));
        round_ = Round::place;
      }
      return true;
    }
    case Round::size: {
      std::size_t total = 0;
      for (std::size_t& k : kept_) {
        const std::size_t n = k;
        k = total;
        total += n;
      }
      text_ = text.keep_room(total);
      round_ = Round::place;
      return true;
    }
    case Round::place: {
      bool odd = false;
      if (some_lines_) {
        odd = std::find(odd_.begin(), odd_.end(), 1) != odd_.end();
      } else {
        for (const SourceText::BlockFacts& f : facts_) odd = odd || f.cr_or_nul;
      }
      text.end_blocks(odd);
      return false;
    }
  }
  return false;
}

void read_source(Source& source) noexcept {
  try {
    index_lines(source);
  } catch (...) {
    source.read_error = std::current_exception();
  }
}

void report_sources(SourceTable& files, Diagnostics& diag, std::uint32_t radius) {
  for (std::size_t i = 0; i < files.item_count(); ++i) {
    SourceFile& file = files[i];
    if (file.is_builtin || file.first_src_line == 0) continue;
    if (!file.source) throw Failure("zptr it->fi");
    const Source& source = *file.source;
    if (!source.referenced) continue;
    if (source.read_error) std::rethrow_exception(source.read_error);
    if (file.check_md5 && source.fi.digest() != file.md5) report_changed_source(diag, file);
    // Skipping to the first window line, one line at a time, meets the end
    // of the file: only an error when a line is still due after the one
    // that met it.
    const std::uint32_t first = first_window_line(file, radius);
    if (std::uint64_t{first} >= line_count(source) + 2) report_short_file(diag, file, first);
  }
}

std::uint64_t line_count(const Source& source) { return source.line_offsets.size(); }

std::int64_t find_line_pos(const Source& source, std::uint32_t line) {
  if (line < 1 || line > line_count(source)) return no_line;
  return source.line_offsets[line - 1];
}

}  // namespace weavasm
