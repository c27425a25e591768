// What every job does with a listing, and with the files it writes.
//
// A Session is one listing opened and read by pass 1: its file, its syntax,
// its index, its chunks and (when asked for) its model. Outputs is the one
// way every job writes its files: each made beside its final place (or
// standard output), never one the run reads, and all put in place together
// at the end, once the listings are known to be unchanged, so that a failed
// run changes nothing.
//
// Thread contract: the calling thread only (the scan runs its own loops on
// the pool).
#ifndef WEAVASM_JOBS_SESSION_H
#define WEAVASM_JOBS_SESSION_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "asm/dialect.h"
#include "functions/listing_model.h"
#include "index/directive_scanner.h"
#include "io/diagnostics.h"
#include "io/failure.h"
#include "io/listing_file.h"
#include "io/output_file.h"
#include "io/parallel.h"
#include "io/platform.h"
#include "jobs/options.h"
#include "jobs/pipeline.h"

namespace weavasm {

/// A Failure for a system error `error` about `text`.
inline Failure system_error(const std::string& text, int error) {
  return Failure(text, platform::describe_error(error));
}

/// Whether the text from the last '.' of `name` is ".ss" or ".s", ignoring
/// the case of the letters A to Z only. False when there is no '.'.
bool has_listing_extension(const char* name);

/// The output listing's name: `in_file` with ".sss" from its last '.' on.
/// Throws Failure("internal: copy of out_file") when there is no '.'.
std::string make_out_name(const char* in_file);

/// The threads besides the caller's for `size` bytes of listing.
std::size_t worker_count(const RunHooks& hooks, std::int64_t size);

struct Session {
  ListingFile listing;
  const Dialect* dialect = &x86_dialect();
  DirectiveIndex index;  // before any thread: it sizes the descriptor table
  ListingChunks chunks;
  ListingModel model;

  /// Opens the listing `name` ("-": standard input) and tells its syntax.
  /// Throws Failure(name, why), and Failure(name, reason::bad_extension)
  /// for a name without ".s" or ".ss".
  void open(const std::string& name, const Options& options);
  /// Pass 1 over the listing with `scan`; the model too, unless `model` is
  /// null. Diagnostics go to `diag`.
  void read(WorkerPool& pool, const ScanOptions& scan, const ModelOptions* model, Diagnostics& diag,
            const RunHooks& hooks);
  /// The options of the blocks of this listing.
  ListingOptions listing_options(const Options& options) const;
};

class Outputs {
 public:
  /// Standard output is `out`.
  explicit Outputs(std::FILE* out) : out_(out) {}

  /// The output `name`: to standard output when `to_stdout`, else a new
  /// file that will replace `name`. Throws Failure(name, reason::is_listing)
  /// for one that would replace a listing of `sessions`; unless it is the
  /// annotated listing (`assembles`), Failure(name, reason::annotated_name)
  /// for one named as a listing's annotated listing is (prog.sss of
  /// prog.s): what does not assemble never takes that name.
  OutputFile& add(const std::string& name, bool to_stdout, const std::vector<const Session*>& sessions,
                  bool assembles = false);

  /// The files they will replace, for pass 1 to look for among the sources.
  std::vector<platform::FileId> replaced() const;
  /// Throws Failure(name, reason::is_source) for the first output the
  /// session's listing names as a source.
  void check_sources(const Session& session) const;

  /// Once every output is made: calls hooks.before_commit, checks that each
  /// session's listing, and its sources left in their files, are
  /// unchanged, and puts every file in place.
  void commit(const std::vector<const Session*>& sessions, const RunHooks& hooks);

 private:
  std::FILE* out_;
  std::vector<std::unique_ptr<OutputFile>> files_;
  std::vector<std::string> names_;
};

}  // namespace weavasm

#endif
