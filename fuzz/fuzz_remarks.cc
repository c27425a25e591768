// libFuzzer target: the optimisation-record readers on arbitrary records.
//
// The input is the record, written to a file in a scratch directory of
// the process's own; one that begins with 'Z' is gzipped first (the rest of
// it), so that the compressed path meets structured text too. It is read
// four ways: in one piece and in pieces of 1 to 64 bytes (from the input's
// length), each the quick way and by libyaml alone. Checked: every read
// ends, a failed one holds no remarks, and all four give the same remarks
// (kinds, places, texts, chains) or the same error. The filters and the
// chains' text run over what was read.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/parallel.h"
#include "remarks/record_reader.h"
#include "remarks/remark_filter.h"

namespace {

void write_all(const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

std::string gzip(const std::string& bytes) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&zs, bytes.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

/// Everything a read gave, as text.
std::vector<std::string> outcome(const weavasm::RecordRead& r) {
  std::vector<std::string> lines;
  if (!r.ok()) {
    if (r.remarks.size() != 0) std::abort();
    lines.push_back("error " + r.error->text());
    return lines;
  }
  lines.push_back(weavasm::format_name(r.remarks.format()));
  for (const weavasm::Remark& m : r.remarks.remarks()) {
    std::string l = std::string(weavasm::kind_name(m.kind)) + '\x1f' + std::string(m.file.view()) + '\x1f' +
                    std::to_string(m.line) + '\x1f' + std::to_string(m.column) + '\x1f' + std::string(m.pass.view()) +
                    '\x1f' + std::string(m.name.view()) + '\x1f' + std::string(m.function.view()) + '\x1f' +
                    std::string(m.message.view());
    for (const weavasm::InlineSite& s : r.remarks.sites(m))
      l += '\x1e' + std::string(s.function.view()) + '\x1f' + std::string(s.file.view()) + '\x1f' +
           std::to_string(s.line) + '\x1f' + std::to_string(s.column);
    lines.push_back(l);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/weavasm-fuzz-remarks-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  if (!in.empty() && in[0] == 'Z') in = gzip(in.substr(1));
  write_all("r", in);

  static weavasm::WorkerPool pool(2);
  std::vector<std::string> first;
  bool have_first = false;
  for (std::size_t piece : {std::size_t{1} << 20, 1 + size % 64}) {
    for (bool quick : {true, false}) {
      weavasm::RecordOptions options;
      options.piece_bytes = piece;
      options.yaml_quick = quick;
      const weavasm::RecordRead r = weavasm::read_record("r", pool, options);
      const std::vector<std::string> got = outcome(r);
      if (!have_first) {
        first = got;
        have_first = true;
      } else if (got != first) {
        std::fprintf(stderr, "reads differ (pieces of %zu, quick %d):\n", piece, quick);
        for (const auto& l : first) std::fprintf(stderr, "  first: %s\n", l.c_str());
        for (const auto& l : got) std::fprintf(stderr, "  this:  %s\n", l.c_str());
        std::abort();
      }
      if (!r.ok() || piece != (std::size_t{1} << 20) || !quick) continue;
      weavasm::RemarkFilter filter;
      filter.kinds = weavasm::all_kinds;
      filter.system_headers = size % 2 == 0;
      std::string error;
      if (!weavasm::pass_pattern("^(inline|vect)", filter.pass, error)) std::abort();
      std::size_t counted = 0;
      for (const weavasm::ShownRemark& s : weavasm::select_remarks(r.remarks, filter)) {
        counted += s.count;
        weavasm::inlined_from(r.remarks, *s.remark);
      }
      if (counted > r.remarks.size()) std::abort();
      filter = weavasm::RemarkFilter();
      filter.kinds = weavasm::all_kinds;
      filter.system_headers = true;
      counted = 0;
      for (const weavasm::ShownRemark& s : weavasm::select_remarks(r.remarks, filter)) counted += s.count;
      if (counted != r.remarks.size()) std::abort();  // nothing filtered: every remark counted once
    }
  }
  return 0;
}
