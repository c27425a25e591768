#include "source/line_offsets.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "io/failure.h"
#include "io/line_scan.h"
#include "io/platform.h"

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
// offsets in a text where p is at `base`.
template <class Out>
void put_starts(const char* p, const char* e, Out out, std::int64_t base) {
  for_each_line(p, e, [&](const char*, const char* nl) { *out++ = base + (nl + 1 - p); });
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
  put_starts(text.data(), text.data() + text.size(), std::back_inserter(source.line_offsets), 0);
}

// Counted first, so that the offsets take their room once.
void index_text(Source& source) {
  starts_room(source, feeds_of(source));
  record_starts(source);
}

}  // namespace

void index_lines(Source& source) {
  source.fi.load();
  index_text(source);
}

SourcesRead::SourcesRead(std::vector<Source*> sources) : sources_(std::move(sources)), feeds_(sources_.size(), 0) {
  for (Source* s : sources_) {
    try {
      s->fi.make_room();
    } catch (...) {
      s->read_error = std::current_exception();
    }
  }
}

void SourcesRead::read(std::size_t i) noexcept {
  Source& s = *sources_[i];
  if (s.read_error) return;
  try {
    s.fi.load();
    feeds_[i] = feeds_of(s);
  } catch (...) {
    s.read_error = std::current_exception();
  }
}

void SourcesRead::settle() {
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    Source& s = *sources_[i];
    if (s.read_error) continue;
    try {
      starts_room(s, feeds_[i]);
    } catch (...) {
      s.read_error = std::current_exception();
    }
  }
}

void SourcesRead::index(std::size_t i) noexcept {
  Source& s = *sources_[i];
  if (!s.read_error) record_starts(s);
}

bool SourceBlocks::wanted(const Source& source, const SourceBlocking& blocking, std::size_t threads) {
  if (source.left_in_file) return true;
  const std::int64_t size = source.fi.file_size();
  return threads > 1 && size >= blocking.smallest && size / 2 >= static_cast<std::int64_t>(blocking.block);
}

SourceBlocks::SourceBlocks(Source& source, std::size_t block, std::size_t threads)
    : source_(source), block_(block), in_file_(source.left_in_file), facts_(source.fi.begin_blocks(block)) {
  for (std::size_t t = 0; t < threads; ++t) rooms_.emplace_back(new char[block]);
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
  if (round_ == Round::learn) return source_.fi.read_block(i, facts_[i], rooms_[thread].get());
  // The file whole, straight into its place; left in its file, only where
  // its lines begin.
  char* const into = in_file_ ? rooms_[thread].get() : text_ + i * block_;
  if (!read_again(i, into)) return;
  put_starts(into, into + facts_[i].got, source_.line_offsets.data() + before_[i] + 1,
             static_cast<std::int64_t>(i * block_));
}

bool SourceBlocks::settle() {
  SourceText& text = source_.fi;
  text.check_blocks(facts_);
  if (round_ == Round::learn) {
    const bool overlong = SourceText::has_overlong_line(facts_);
    if (!in_file_) {
      rooms_.clear();  // the file whole is read into its place
      if (overlong) {
        // Cut lines move what follows them: read again, in order.
        index_lines(source_);
        return false;
      }
    }
    odd_ = overlong;
    std::uint64_t feeds = 0;
    before_.resize(facts_.size());
    for (std::size_t i = 0; i < facts_.size(); ++i) {
      before_[i] = feeds;
      feeds += facts_[i].line_feeds;
      odd_ = odd_ || facts_[i].cr_or_nul;
    }
    source_.line_offsets.assign(static_cast<std::size_t>(feeds) + 1, 0);
    if (!in_file_) text_ = text.keep_room(static_cast<std::size_t>(text.file_size()));
    round_ = Round::place;
    return true;
  }
  // A file left in its file reads its windows as a cut line would, where
  // one is overlong.
  if (in_file_) text.end_in_file(odd_);
  else text.end_blocks(odd_);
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

void leave_in_files(SourceTable& table, std::int64_t largest) {
  // Each holds a descriptor until the end: those it would open again take
  // no more than half of the ones free, and the rest are read whole.
  std::size_t spare = platform::descriptors_free() / 2;
  for (std::size_t i = 0; i < table.source_count(); ++i) {
    Source& s = table.source(i);
    s.left_in_file = s.referenced && s.fi.file_size() > largest && (s.fi.has_descriptor() || spare > 0);
    if (s.left_in_file && !s.fi.has_descriptor()) --spare;
  }
}

void check_sources_unchanged(const SourceTable& table) {
  for (std::size_t i = 0; i < table.source_count(); ++i) table.source(i).fi.check_unchanged();
}

std::uint64_t line_count(const Source& source) { return source.line_offsets.size(); }

std::int64_t find_line_pos(const Source& source, std::uint32_t line) {
  if (line < 1 || line > line_count(source)) return no_line;
  return source.line_offsets[line - 1];
}

}  // namespace weavasm
