// Times the reading of one optimisation record, as the tool reads it: the
// process set up as the tool's (io/platform.h), a pool of as many threads
// as the processors it may use, then read_record.
//
//   weavasm_remarks_bench RECORD [WORKERS]
//
// Prints one line: "remarks N seconds S rss_kb K memory_bytes M", the
// wall time of the read alone, the process's peak RSS (getrusage), and
// the bytes the set keeps. Exit status 1 when the read fails (its error on
// standard error).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/parallel.h"
#include "io/platform.h"
#include "remarks/record_reader.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: weavasm_remarks_bench RECORD [WORKERS]\n");
    return 2;
  }
  weavasm::platform::prepare_process();
  const std::size_t workers =
      argc == 3 ? static_cast<std::size_t>(std::atoi(argv[2])) : weavasm::platform::usable_processors() - 1;
  weavasm::WorkerPool pool(workers);
  const auto t0 = std::chrono::steady_clock::now();
  weavasm::RecordRead read = weavasm::read_record(argv[1], pool);
  const auto t1 = std::chrono::steady_clock::now();
  if (!read.ok()) {
    std::fprintf(stderr, "%s\n", read.error->text().c_str());
    return 1;
  }
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("remarks %zu seconds %.3f rss_kb %ld memory_bytes %zu\n", read.remarks.size(),
              std::chrono::duration<double>(t1 - t0).count(), usage.ru_maxrss, read.remarks.memory());
  return 0;
}
