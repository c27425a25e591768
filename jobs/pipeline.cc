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

std::size_t chunk_count(std::int64_t size, std::size_t chunk) {
  return static_cast<std::size_t>((size + static_cast<std::int64_t>(chunk) - 1) / static_cast<std::int64_t>(chunk));
}

std::size_t chunk_size(std::int64_t size, std::size_t chunk, std::size_t i) {
  const std::int64_t at = static_cast<std::int64_t>(i * chunk);
  return static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk), size - at));
}

}  // namespace

namespace {

struct ScanSlot {
  ChunkScan scan;
  ModelChunk model;
};

}  // namespace

namespace {

// A head of fewer names is looked up on the one thread: not worth waking
// the others. A head is the chunks from the first, while each names as
// many; no more of them than this are read twice.
constexpr std::size_t ahead_least = 16;
constexpr std::size_t ahead_chunks = 8;

// The sources the listing's head names, looked up on every thread; null
// where there are too few, or the rules look up none.
std::unique_ptr<LookupsAhead> look_ahead(WorkerPool& pool, const ListingFile& listing, std::size_t chunk,
                                         const LineScanner& scanner) {
  const std::size_t room = scanner.lookups_ahead_room();
  if (pool.threads() < 2 || room < ahead_least) return nullptr;
  const std::int64_t size = listing.size();
  const std::size_t n = chunk_count(size, chunk);
  std::vector<std::string> names;
  ChunkScan scan;
  for (std::size_t i = 0; i < n && i < ahead_chunks; ++i) {
    const std::size_t before = names.size();
    try {
      scan_chunk(listing, static_cast<std::int64_t>(i * chunk), chunk_size(size, chunk, i), scanner.options(), scan);
    } catch (const Failure&) {
      break;  // the scan meets it again, in its place among the messages
    }
    add_file_names(scan, scanner.options(), names);
    if (names.size() - before < ahead_least) break;
  }
  if (names.size() < ahead_least) return nullptr;
  auto ahead = std::make_unique<LookupsAhead>(scanner.options().lookup, std::move(names), room);
  pool.each(ahead->count(), [&](std::size_t i, std::size_t) { ahead->look(i); });
  return ahead;
}

// The scanner takes the answers while they last.
struct LookingAhead {
  LineScanner& scanner;
  std::unique_ptr<LookupsAhead> ahead;
  LookingAhead(LineScanner& s, std::unique_ptr<LookupsAhead> a) : scanner(s), ahead(std::move(a)) {
    scanner.look_ahead(ahead.get());
  }
  ~LookingAhead() { scanner.look_ahead(nullptr); }
};

}  // namespace

void scan_listing(WorkerPool& pool, const ListingFile& listing, std::size_t chunk, LineScanner& scanner,
                  ListingChunks& chunks, const ModelStage& model) {
  const std::int64_t size = listing.size();
  const std::size_t n = chunk_count(size, chunk);
  const LookingAhead ahead(scanner, look_ahead(pool, listing, chunk, scanner));
  chunks.chunk = chunk;
  chunks.line_feeds.assign(n, 0);
  std::uint64_t before = 0;
  std::vector<ScanSlot> slots;
  char line_buf[line_limit + 1];
  pool.ordered(
      n, slots_for(pool), slots,
      [&](std::size_t i, std::size_t, ScanSlot& slot) {
        const std::size_t bytes = chunk_size(size, chunk, i);
        scan_chunk(listing, static_cast<std::int64_t>(i * chunk), bytes, scanner.options(), slot.scan);
        if (model.builder) scan_model_chunk(slot.scan, bytes, model.options, slot.model);
      },
      [&](std::size_t i, ScanSlot& slot) {
        resolve_chunk(scanner, slot.scan, listing, before + 1, line_buf);
        if (model.builder) model.builder->add(slot.model, slot.scan, static_cast<std::int64_t>(i * chunk), before + 1);
        chunks.line_feeds[i] = slot.scan.line_feeds;
        before += slot.scan.line_feeds;
      });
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
    if (pool.threads() > 1 && SourceBlocks::wanted(s, blocking)) large.push_back(&s);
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
  std::vector<BlockMaker> makers;
  makers.reserve(pool.threads());
  for (std::size_t t = 0; t < pool.threads(); ++t) makers.emplace_back(index, options.context);
  std::vector<ChunkOutput> outputs;
  pool.ordered(
      n, slots_for(pool), outputs,
      [&](std::size_t i, std::size_t thread, ChunkOutput& out) {
        emit_chunk(listing, places[i], index, options, makers[thread], out);
      },
      [&](std::size_t, ChunkOutput& out) { fout.put_whole(out.text.data(), out.text.size()); });
  GrowBuffer end;
  emit_end(chunks.lines, index, options, makers.back(), end);
  fout.put(end.data(), end.size());
}

}  // namespace weavasm
