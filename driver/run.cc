#include "driver/run.h"

#include <cstring>

#include "driver/line_reader.h"
#include "driver/platform.h"
#include "driver/text_stream.h"
#include "driver/text_writer.h"
#include "index/directive_scanner.h"
#include "index/source_table.h"
#include "listing/listing_writer.h"
#include "source/line_offsets.h"

namespace weavasm {

namespace {

// The input listing is read in blocks of this size, in both passes.
constexpr std::size_t listing_block = 256 * 1024;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_ascii_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  return *a == *b;
}

}  // namespace

void show_usage(std::FILE* out) {
  std::fputs("Usage: weavasm <file.ss>\nWill generate <file.sss>\n", out);
  std::fflush(out);
}

bool has_listing_extension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && (same_ignoring_ascii_case(dot, ".ss") || same_ignoring_ascii_case(dot, ".s"));
}

std::string make_out_name(const char* in_file) {
  std::string out(in_file);
  const std::size_t dot = out.rfind('.');
  if (dot == std::string::npos) throw "internal: copy of out_file";
  out.replace(dot, std::string::npos, ".sss");
  return out;
}

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  if (argc != 2) {
    show_usage(out);
    return exit_failure;
  }
  const char* const in_file = argv[1];
  std::string out_file;
  char line_buf[line_limit + 1];
  line_buf[0] = '\0';
  TextWriter diag(err, nullptr, 64 * 1024);
  int status = exit_ok;
  const auto report = [&](const char* text) {
    diag.put("error: ");
    diag.put(text);
    diag.put('\n');
    status = exit_failure;
  };
  {
    DirectiveIndex index;
    TextStream fin;
    // Large hand-offs: fewer wake-ups of the writing thread and fewer writes.
    TextWriter fout(nullptr, nullptr, 1024 * 1024);
    try {
      if (!has_listing_extension(in_file)) throw in_file;
      std::FILE* in_fp = platform::open_for_reading(in_file);
      if (!in_fp) throw in_file;
      fin.adopt(in_fp, listing_block);
      out_file = make_out_name(in_file);
      // Truncating the output must never destroy the input behind a link.
      if (platform::same_file(in_file, out_file.c_str())) throw out_file.c_str();
      std::FILE* out_fp = std::fopen(out_file.c_str(), "w");
      if (!out_fp) throw out_file.c_str();
      std::setvbuf(out_fp, nullptr, _IONBF, 0);  // the writer buffers in large blocks
      fout.adopt(out_fp, out_file.c_str());

      scan_directives(fin, line_buf, index, diag);
      if (fin.failed()) throw in_file;
      if (!fin.rewind()) throw "fseek input file";
      seed_line_offsets(index.source_files, diag);
      write_listing(fin, fout, line_buf, index);
      if (fin.failed()) throw in_file;
      fout.close();
    } catch (const char* text) {
      report(text);
    } catch (...) {
      report("unknown");
    }
    fout.close_quietly();
    fin.close();
  }
  diag.flush();
  return status;
}

}  // namespace weavasm
