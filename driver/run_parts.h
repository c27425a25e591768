// What the run over one listing and the comparison of two share: how many
// threads, the chunk size, opening a listing, the reading options, choosing
// functions, and the one place where a fatal failure becomes a message and
// an exit status.
//
// Thread contract: the calling thread only.
#ifndef WEAVASM_DRIVER_RUN_PARTS_H
#define WEAVASM_DRIVER_RUN_PARTS_H

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "asm/dialect.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "functions/listing_model.h"
#include "index/directive_scanner.h"
#include "io/diagnostics.h"
#include "io/failure.h"
#include "io/listing_file.h"
#include "io/platform.h"

namespace weavasm {

/// The listing is scanned and emitted in chunks of this size.
constexpr std::size_t default_chunk = 256 * 1024;

/// The workers for `size` bytes of listing.
std::size_t worker_count(const RunHooks& hooks, std::int64_t size);

/// Opens the listing `name` ("-": standard input). Throws Failure(name,
/// why), and Failure(name, reason::bad_extension) for a name without ".s"
/// or ".ss".
void open_listing(ListingFile& listing, const std::string& name);

/// The options that decide how a listing is read.
ScanOptions reading_options(const Options& options);

/// Whether the annotated listing has its blocks between #APP and #NO_APP
/// (--app-wrap; automatic under --dwarf5: when the listing begins with a
/// #NO_APP line).
bool wraps_blocks(const Options& options, const ListingFile& listing, const Dialect& dialect);

/// The listing's syntax: --dialect's, or the one its first lines show.
const Dialect& listing_dialect(const Options& options, const ListingFile& listing);

/// The run over one listing (run.cc): the annotated listing, a selection,
/// a view, the reports or the page.
int run_listing(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks);
/// The same, its messages put to `diag` (a run inside the launcher keeps
/// them).
int run_listing(const Options& options, std::FILE* out, Diagnostics& diag, const RunHooks& hooks);

/// A Failure for a system error `error` about `text`.
inline Failure system_error(const std::string& text, int error) {
  return Failure(text, platform::describe_error(error));
}

/// The functions the patterns choose (all of them with none), in listing
/// order. Throws Failure when a pattern chooses none, naming the closest.
std::vector<std::size_t> choose_functions(const ListingModel& model, const std::vector<std::string>& texts);

/// The text of the failure when no function matches `pattern`, naming the
/// closest of `functions`.
std::string no_match_text(const std::string& pattern, const Functions& functions);

/// Runs `body`, whose value is the exit status; a Failure, memory running
/// out or anything else it throws becomes one "error: " line ("error: <text>:
/// <why>" with `with_reason`) and `failure_status`.
template <class Body>
int guarded_run(Diagnostics& diag, bool with_reason, int failure_status, Body&& body) {
  int status = failure_status;
  const auto report = [&](const char* text, const std::string& why) {
    diag.set_line_prefix(std::string());
    diag.put("error: ");
    diag.put(text);
    if (with_reason && !why.empty()) {
      diag.put(": ");
      diag.put(why);
    }
    diag.put('\n');
  };
  try {
    status = body();
  } catch (const Failure& failure) {
    report(failure.what(), failure.reason());
  } catch (const std::bad_alloc&) {
    report("unknown", reason::out_of_memory);
  } catch (...) {
    report("unknown", std::string());
  }
  diag.flush();
  return status;
}

}  // namespace weavasm

#endif
