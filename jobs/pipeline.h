// The run's stages, in order: each a plain loop, or a loop over independent
// pieces run by the WorkerPool, joined before the next begins.
//
//   scan      chunks of the listing, in parallel (index/chunk_scanner.h)
//   resolve   the chunks' lines in listing order, as their scans come in:
//             line numbers, the file table, every diagnostic of pass 1;
//             and, when the run needs the model, its functions (the
//             chunks' lines for it found by the same scans)
//   read      the referenced sources, each once, in parallel: those opened
//             again (their descriptors were not kept) too where there are
//             descriptors free for every thread, else in a plain loop, one
//             descriptor at a time
//   report    the sources' messages, in table order (a plain loop)
//   emit      each chunk's output into a buffer of its own, in parallel
//   write     the buffers to the output in listing order, while later
//             chunks are made
//
// Nothing below this floor knows about threads: the stages give the loops
// their pieces.
#ifndef WEAVASM_JOBS_PIPELINE_H
#define WEAVASM_JOBS_PIPELINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "functions/listing_model.h"
#include "index/chunk_scanner.h"
#include "index/directive_scanner.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "io/output_file.h"
#include "io/parallel.h"
#include "listing/listing_writer.h"
#include "source/line_offsets.h"

namespace weavasm {

/// How the listing was cut, and the line feeds in each chunk.
struct ListingChunks {
  std::size_t chunk = 0;
  std::vector<std::uint64_t> line_feeds;
  std::uint64_t lines = 1;  // the listing's: its line feeds and one
};

/// The model's part in the scan: a builder, and what it is to collect.
struct ModelStage {
  ModelBuilder* builder = nullptr;
  ModelOptions options;
};

/// Scans `listing` in chunks of `chunk` bytes and applies the rules to
/// them in order (resolve); with a builder, builds the model from the same
/// chunks. Throws what scanning or the rules throw, as a single pass would
/// meet it.
void scan_listing(WorkerPool& pool, const ListingFile& listing, std::size_t chunk, LineScanner& scanner,
                  ListingChunks& chunks, const ModelStage& model = ModelStage{});

/// Reads every referenced source of `table`, keeping a failure in the
/// source for report_sources.
void read_sources(WorkerPool& pool, SourceTable& table, const SourceBlocking& blocking = SourceBlocking{});

/// Emits the annotated listing, chunk by chunk, and writes it to `fout`
/// in order.
void write_listing(WorkerPool& pool, const ListingFile& listing, const ListingChunks& chunks,
                   const DirectiveIndex& index, const ListingOptions& options, OutputFile& fout);

}  // namespace weavasm

#endif
