#include "jobs/pipeline.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "index/lookups_ahead.h"
#include "io/failure.h"
#include "io/line_reader.h"
#include "io/platform.h"
#include "listing/block_maker.h"
#include "source/line_offsets.h"

namespace weavasm {

namespace {

// Pieces made and not yet handed over: enough that no thread waits for the
// one that hands them over, few enough that what is handed over is still
// in the caches (measured on the bench). On few processors the caller, one
// of few hands, makes pieces while it waits, and two more keep the others
// busy meanwhile; on many, the pieces wait for the caller anyway, and each
// one more holds a chunk's output, a megabyte or more.
std::size_t slots_for(const WorkerPool& pool) { return pool.threads() < 8 ? pool.threads() + 2 : pool.threads(); }

// What a chunk's output may take, roughly: its copy and a block per mark,
// each a head and the window's lines at the sources' mean length.
std::uint64_t output_per_chunk(const ListingChunks& chunks, const DirectiveIndex& index, const ListingOptions& options,
                               std::size_t n) {
  std::uint64_t bytes = 0, lines = 0;
  const SourceTable& table = index.source_files;
  for (std::size_t i = 0; i < table.source_count(); ++i) {
    const Source& s = table.source(i);
    if (!s.referenced) continue;
    bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(s.fi.file_size(), 0));
    lines += line_count(s);
  }
  // A line is shown to line_limit characters, with its "#; -1; ".
  const std::uint64_t line = 8 + std::min<std::uint64_t>(lines ? bytes / lines : 0, line_limit);
  const std::uint64_t block = 64 + (2 * std::uint64_t{options.context} + 1) * line;
  return chunks.chunk + index.loc_marks.item_count() / std::max<std::size_t>(n, 1) * block;
}

// The outputs in flight, where each is large (a mark every few lines, each
// with a window of long lines), are held to about a megabyte a thread and
// eight more: a thread fewer at work costs less there than the memory, as
// the caller hands over the pieces no faster than it writes them.
std::size_t output_slots(const WorkerPool& pool, std::uint64_t per_chunk) {
  const std::size_t slots = slots_for(pool);
  const std::uint64_t room = (std::uint64_t{pool.threads()} + 8) << 20;
  const std::size_t fit = static_cast<std::size_t>(room / std::max<std::uint64_t>(per_chunk, 1));
  return std::max(std::min(slots, fit), std::min<std::size_t>(slots, 4));
}

std::size_t chunk_count(std::int64_t size, std::size_t chunk) {
  return static_cast<std::size_t>((size + static_cast<std::int64_t>(chunk) - 1) / static_cast<std::int64_t>(chunk));
}

std::size_t chunk_size(std::int64_t size, std::size_t chunk, std::size_t i) {
  const std::int64_t at = static_cast<std::int64_t>(i * chunk);
  return static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk), size - at));
}

}  // namespace

namespace {

// Lookups ahead (index/lookups_ahead.h). A head is the chunks from the
// first while each names at least ahead_least sources, no more than
// ahead_chunks of them read twice; its names are looked up on every thread
// first, where there are that many (fewer are not worth waking the
// others). Past it, the thread that scans a chunk looks up the first
// chunk_lookups names in it.
constexpr std::size_t ahead_least = 16;
constexpr std::size_t ahead_chunks = 8;
constexpr std::size_t chunk_lookups = 64;

// The answers a scan takes. Their descriptors are set aside from those the
// source records may keep while the scan lasts, so that both together
// never hold more than the records alone could.
class LookingAhead {
 public:
  LookingAhead(WorkerPool& pool, const ListingFile& listing, std::size_t chunk, LineScanner& scanner,
               std::size_t slots)
      : scanner_(scanner) {
    const std::size_t room = pool.threads() > 1 ? scanner.lookups_ahead_room() : 0;
    per_chunk_ = std::min(chunk_lookups, room / 2 / slots);
    set_aside_ = per_chunk_ * slots;
    look_at_head(pool, listing, chunk, room - set_aside_);
    if (head_) set_aside_ += head_->count();
    scanner_.set_aside_descriptors(set_aside_);
  }
  ~LookingAhead() {
    scanner_.look_ahead(nullptr);
    scanner_.give_back_descriptors(set_aside_);
  }
  LookingAhead(const LookingAhead&) = delete;
  LookingAhead& operator=(const LookingAhead&) = delete;

  /// Chunk i's own answers, looked up on the thread that scanned it into
  /// `scan`; none where the head's serve it.
  void look_in(std::size_t i, const ChunkScan& scan, std::unique_ptr<LookupsAhead>& answers) const {
    answers.reset();
    if (i < head_end_ || per_chunk_ == 0) return;
    std::vector<std::string> names;
    add_file_names(scan, scanner_.options(), names);
    if (names.empty()) return;
    answers = std::make_unique<LookupsAhead>(scanner_.options().lookup, std::move(names), per_chunk_);
    for (std::size_t j = 0; j < answers->count(); ++j) answers->look(j);
  }
  /// Before chunk i is resolved: the answers its lines take.
  void resolving(std::size_t i, LookupsAhead* own) { scanner_.look_ahead(i < head_end_ ? head_.get() : own); }

 private:
  void look_at_head(WorkerPool& pool, const ListingFile& listing, std::size_t chunk, std::size_t room) {
    if (room < ahead_least) return;
    const std::int64_t size = listing.size();
    const std::size_t n = chunk_count(size, chunk);
    std::vector<std::string> names;
    ChunkScan scan;
    std::size_t end = 0;
    for (std::size_t i = 0; i < n && i < ahead_chunks; ++i) {
      const std::size_t before = names.size();
      try {
        scan_chunk(listing, static_cast<std::int64_t>(i * chunk), chunk_size(size, chunk, i), scanner_.options(),
                   scan);
      } catch (const Failure&) {
        break;  // the scan meets it again, in its place among the messages
      }
      add_file_names(scan, scanner_.options(), names);
      end = i + 1;
      if (names.size() - before < ahead_least) break;
    }
    if (names.size() < ahead_least) return;
    head_ = std::make_unique<LookupsAhead>(scanner_.options().lookup, std::move(names), room);
    head_end_ = end;
    LookupsAhead& head = *head_;
    pool.each(head.count(), [&](std::size_t i, std::size_t) { head.look(i); });
  }

  LineScanner& scanner_;
  std::unique_ptr<LookupsAhead> head_;
  std::size_t head_end_ = 0;  // the chunks the head's answers serve
  std::size_t per_chunk_ = 0;
  std::size_t set_aside_ = 0;
};

struct ScanSlot {
  ChunkScan scan;
  ModelChunk model;
  std::unique_ptr<LookupsAhead> answers;
};

}  // namespace

void scan_listing(WorkerPool& pool, const ListingFile& listing, std::size_t chunk, LineScanner& scanner,
                  ListingChunks& chunks, const ModelStage& model) {
  const std::int64_t size = listing.size();
  const std::size_t n = chunk_count(size, chunk);
  const std::size_t slot_count = slots_for(pool);
  LookingAhead ahead(pool, listing, chunk, scanner, slot_count);
  chunks.chunk = chunk;
  chunks.line_feeds.assign(n, 0);
  std::uint64_t before = 0;
  std::vector<ScanSlot> slots;
  char line_buf[line_limit + 1];
  pool.ordered(
      n, slot_count, slots,
      [&](std::size_t i, std::size_t, ScanSlot& slot) {
        const std::size_t bytes = chunk_size(size, chunk, i);
        scan_chunk(listing, static_cast<std::int64_t>(i * chunk), bytes, scanner.options(), slot.scan);
        ahead.look_in(i, slot.scan, slot.answers);
        if (model.builder) scan_model_chunk(slot.scan, bytes, model.options, slot.model);
      },
      [&](std::size_t i, ScanSlot& slot) {
        ahead.resolving(i, slot.answers.get());
        resolve_chunk(scanner, slot.scan, listing, before + 1, line_buf);
        if (model.builder) model.builder->add(slot.model, slot.scan, static_cast<std::int64_t>(i * chunk), before + 1);
        chunks.line_feeds[i] = slot.scan.line_feeds;
        before += slot.scan.line_feeds;
      });
  scanner.look_ahead(nullptr);
  slots.clear();  // the answers not taken, and their descriptors
  chunks.lines = before + 1;
  scanner.finish();
  if (model.builder) model.builder->finish(chunks.lines);
}

namespace {

// A large source, its blocks on every thread.
void read_in_blocks(WorkerPool& pool, Source& source, std::size_t block) {
  try {
    SourceBlocks blocks(source, block, pool.threads());
    do pool.each(blocks.count(), [&](std::size_t i, std::size_t thread) { blocks.step(i, thread); });
    while (blocks.settle());
  } catch (...) {
    source.read_error = std::current_exception();
  }
}

// Sources, each on one thread, several at once.
void read_side_by_side(WorkerPool& pool, std::vector<Source*> sources) {
  SourcesRead read(std::move(sources));
  pool.each(read.count(), [&](std::size_t i, std::size_t) { read.read(i); });
  read.settle();
  pool.each(read.count(), [&](std::size_t i, std::size_t) { read.index(i); });
}

}  // namespace

void read_sources(WorkerPool& pool, SourceTable& table, const SourceBlocking& blocking) {
  std::vector<Source*> kept, again, large;
  for (std::size_t i = 0; i < table.source_count(); ++i) {
    Source& s = table.source(i);
    if (!s.referenced) continue;
    if (SourceBlocks::wanted(s, blocking, pool.threads())) large.push_back(&s);
    else (s.fi.has_descriptor() ? kept : again).push_back(&s);
  }
  // One at a time: each takes every thread.
  for (Source* s : large) read_in_blocks(pool, *s, blocking.block);
  read_side_by_side(pool, std::move(kept));
  // A source opened again takes a descriptor while it is read: as many at
  // once as there are threads, where that many are free.
  if (platform::descriptors_free() >= pool.threads() + 4) {
    read_side_by_side(pool, std::move(again));
  } else {
    for (Source* s : again) read_source(*s);
  }
}

void write_listing(WorkerPool& pool, const ListingFile& listing, const ListingChunks& chunks,
                   const DirectiveIndex& index, const ListingOptions& options, OutputFile& fout) {
  const std::int64_t size = listing.size();
  const std::size_t n = chunks.line_feeds.size();
  std::vector<ChunkPlace> places(n);
  std::uint64_t before = 0;
  for (std::size_t i = 0; i < n; ++i) {
    places[i] = ChunkPlace{static_cast<std::int64_t>(i * chunks.chunk), chunk_size(size, chunks.chunk, i), before,
                           chunks.line_feeds[i]};
    before += chunks.line_feeds[i];
  }
  const std::vector<WindowPlace> windows = window_places(index.source_files);
  std::vector<BlockMaker> makers;
  makers.reserve(pool.threads());
  for (std::size_t t = 0; t < pool.threads(); ++t) makers.emplace_back(index, options.context, windows);
  std::vector<ChunkOutput> outputs;
  pool.ordered(
      n, output_slots(pool, output_per_chunk(chunks, index, options, n)), outputs,
      [&](std::size_t i, std::size_t thread, ChunkOutput& out) {
        emit_chunk(listing, places[i], index, options, makers[thread], out);
      },
      [&](std::size_t, ChunkOutput& out) { fout.put_whole(out.text.data(), out.text.size()); });
  GrowBuffer end;
  emit_end(chunks.lines, index, options, makers.back(), end);
  fout.put(end.data(), end.size());
}

}  // namespace weavasm
