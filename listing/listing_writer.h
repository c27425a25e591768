// Pass 2: the annotated listing writer.
//
// Copies the input listing to the output listing (every line whole, however
// long, NUL bytes included; only carriage returns are dropped) and, right
// after each line that pass 1 recorded as a LocMark, writes that mark's block
// of "#; " comment lines (block_format.h).
#ifndef WEAVASM_LISTING_LISTING_WRITER_H
#define WEAVASM_LISTING_LISTING_WRITER_H

#include "index/scan_progress.h"
#include "index/source_table.h"
#include "io/listing_reader.h"
#include "io/output_file.h"

namespace weavasm {

struct ListingOptions {
  /// No block for a mark that names the file and line of the block written
  /// last (the blocks that remain are unchanged).
  bool no_repeat = false;
  /// How many threads make blocks ahead of the pass (when pass 1 runs
  /// beside it); -1: as many as the machine has cores for.
  int block_workers = -1;
};

/// Copies `fin` (at its start) to `fout` with the blocks of index.loc_marks.
/// Throws Failure(fin.name()) when the listing no longer holds what pass 1
/// read: a line feed at each mark's line end, and as many bytes in all. After each
/// line of index.labels comes a comment with the label's demangled name.
///
/// With `progress`, pass 1 may still be running on another thread: marks
/// are taken as it publishes them, blocks are made ahead by worker threads
/// where the machine has the cores for them, and the pass returns early,
/// with the output unfinished, when pass 1 fails.
void write_listing(ListingReader& fin, OutputFile& fout, DirectiveIndex& index,
                   const ListingOptions& options = ListingOptions{}, ScanProgress* progress = nullptr);

}  // namespace weavasm

#endif
