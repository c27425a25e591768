// Workload generator for the benchmarks: deterministic (seeded) inputs of a
// chosen size, in the shapes users meet and the shapes that break naive
// designs.
//
//   weavasm_workload program DIR SEED FUNCS
//       a C program (DIR/unit.c and headers with inline functions that the
//       unit includes from several places), to be compiled with gcc -S -g -O2
//   weavasm_workload replicate DIR LISTING MB
//       DIR/big.s: copies of the compiled DIR/LISTING up to MB megabytes, each
//       copy with its own file numbers naming its own copy of the sources
//   weavasm_workload jumps DIR MB         one source of 18,000 lines per MB,
//       .loc lines jumping between its top and its bottom
//   weavasm_workload many-files DIR MB    60 sources per MB, each referenced
//       often, in runs of marks
//   weavasm_workload distinct-files DIR MB  80 new sources per MB (1.2 KB
//       each), the file changing on nearly every .loc
//   weavasm_workload long-lines DIR MB    10 kB+ listing lines, CR LF ends
//   weavasm_workload file-ends DIR MB     windows at and past the ends of
//       short sources, 25 per MB
//   weavasm_workload perturb DIR LISTING NEW
//       DIR/NEW: DIR/LISTING as another build would write it, for --diff:
//       every local label renumbered, and one instruction in 64 of the
//       functions changed (so the changes grow with the size)
// The adversarial ones write DIR/big.s and their sources into DIR. Every
// dimension grows with the size (lines, files, distinct places), so that a
// cache of fixed size cannot hide behind a fixed count.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& why) {
  std::cerr << "weavasm_workload: " << why << "\n";
  std::exit(2);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) die("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) die("cannot write " + p.string());
}

std::uint64_t megabytes(const char* arg) { return std::strtoull(arg, nullptr, 10) * 1000 * 1000; }

// n per megabyte of `target`, at least `least`.
std::uint32_t per_mb(std::uint64_t target, std::uint32_t n, std::uint32_t least) {
  const std::uint64_t v = target / 1000000 * n;
  return static_cast<std::uint32_t>(v < least ? least : v);
}

// A translation unit that looks like real code: loops, calls, branches, and
// inline helpers from headers included from several places.
void program(const fs::path& dir, unsigned seed, int funcs) {
  std::mt19937 rng(seed);
  fs::create_directories(dir);
  const int headers = 4;
  for (int h = 0; h < headers; ++h) {
    std::ostringstream s;
    s << "#ifndef INC" << h << "_H\n#define INC" << h << "_H\n\n";
    for (int k = 0; k < 6; ++k) {
      s << "static inline int inc" << h << "_f" << k << "(int a, int b)\n{\n"
        << "    int r = a * " << (rng() % 7 + 2) << " + b;\n"
        << "    if (r > " << rng() % 1000 << ")\n        r -= b * " << (rng() % 5 + 1) << ";\n"
        << "    for (int i = 0; i < (b & 7); i++)\n        r ^= (r << 3) + i;\n"
        << "    return r;\n}\n\n";
    }
    s << "#endif\n";
    spit(dir / ("inc" + std::to_string(h) + ".h"), s.str());
  }
  std::ostringstream u;
  u << "#include \"inc0.h\"\n#include \"inc1.h\"\n#include \"inc2.h\"\n#include \"inc3.h\"\n\n";
  u << "int table[256];\n\n";
  for (int f = 0; f < funcs; ++f) {
    u << "int work" << f << "(int *v, int n, int seed)\n{\n    int acc = seed;\n";
    const int stmts = 4 + static_cast<int>(rng() % 8);
    for (int s = 0; s < stmts; ++s) {
      const int h = static_cast<int>(rng() % headers), k = static_cast<int>(rng() % 6);
      switch (rng() % 4) {
        case 0:
          u << "    for (int i = 0; i < n; i++) {\n        acc += inc" << h << "_f" << k << "(v[i], acc);\n"
            << "        v[i] = acc & 0xff;\n    }\n";
          break;
        case 1:
          u << "    if (acc > " << rng() % 5000 << ")\n        acc = inc" << h << "_f" << k << "(acc, n);\n"
            << "    else\n        acc -= table[acc & 0xff];\n";
          break;
        case 2:
          u << "    acc = acc * " << rng() % 97 << " + inc" << h << "_f" << k << "(n, seed);\n";
          break;
        default:
          u << "    while (acc > 100)\n        acc = (acc >> 1) - inc" << h << "_f" << k << "(acc, 3);\n";
      }
    }
    if (f > 0) u << "    acc += work" << rng() % static_cast<unsigned>(f) << "(v, n - 1, acc);\n";
    u << "    return acc;\n}\n\n";
  }
  spit(dir / "unit.c", u.str());
}

// Copies of a compiled listing: copy k renames file N to N + k * stride and
// names "cK/name", so every copy reads its own sources.
void replicate(const fs::path& dir, const std::string& listing, std::uint64_t target) {
  const std::string text = slurp(dir / listing);
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  std::vector<std::string> names;
  for (const std::string& l : lines) {
    const auto p = l.find(".file ");
    if (p == std::string::npos) continue;
    const auto q1 = l.find('"', p), q2 = l.find('"', q1 + 1);
    if (q1 == std::string::npos || q2 == std::string::npos) continue;
    const std::string name = l.substr(q1 + 1, q2 - q1 - 1);
    if (fs::is_regular_file(dir / name)) names.push_back(name);
  }
  const unsigned stride = 1000;
  std::ofstream out(dir / "big.s", std::ios::binary | std::ios::trunc);
  std::uint64_t written = 0;
  for (unsigned k = 0; written < target; ++k) {
    const std::string prefix = "c" + std::to_string(k) + "/";
    fs::create_directories(dir / prefix);
    for (const std::string& n : names) {
      const fs::path to = dir / prefix / n;
      if (!fs::exists(to)) fs::copy_file(dir / n, to);
    }
    for (const std::string& l : lines) {
      std::string o = l;
      const auto t = l.find_first_not_of(" \t");
      if (t != std::string::npos && l.compare(t, 6, ".file ") == 0) {
        std::uint32_t num = 0;
        const char* p = l.c_str() + t + 6;
        char* end = nullptr;
        num = static_cast<std::uint32_t>(std::strtoul(p, &end, 10));
        const auto q = l.find('"');
        if (end != p && q != std::string::npos && num != 0)
          o = l.substr(0, t) + ".file " + std::to_string(num + k * stride) + " \"" + prefix + l.substr(q + 1);
      } else if (t != std::string::npos && l.compare(t, 5, ".loc ") == 0) {
        const char* p = l.c_str() + t + 5;
        char* end = nullptr;
        const unsigned long num = std::strtoul(p, &end, 10);
        o = l.substr(0, t) + ".loc " + std::to_string(num + k * stride) + end;
      }
      out << o << '\n';
      written += o.size() + 1;
    }
  }
}

// Hands `buf` to `out` once it holds a megabyte, counting what was written.
void spill(std::ofstream& out, std::string& buf, std::uint64_t& written) {
  if (buf.size() < (1u << 20)) return;
  out << buf;
  written += buf.size();
  buf.clear();
}

std::string numbered_source(std::uint32_t lines, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (std::uint32_t i = 1; i <= lines; ++i) {
    s += "    value_" + std::to_string(i) + " = compute(" + std::to_string(rng() % 1000) + ");\n";
  }
  return s;
}

// Listing text around the marks, like a compiler's.
void instructions(std::string& out, std::mt19937& rng, int n) {
  static const char* const ops[] = {"\tmovl\t%edi, %eax\n", "\taddl\t$1, %eax\n", "\timull\t%esi, %eax\n",
                                    "\tcmpl\t$100, %eax\n", "\tjle\t.L3\n", "\tleal\t(%rdi,%rsi), %eax\n"};
  for (int i = 0; i < n; ++i) out += ops[rng() % 6];
}

void jumps(const fs::path& dir, std::uint64_t target) {
  fs::create_directories(dir);
  const std::uint32_t lines = per_mb(target, 18000, 10000);
  spit(dir / "huge.c", numbered_source(lines, 1));
  std::mt19937 rng(2);
  std::ofstream out(dir / "big.s", std::ios::binary | std::ios::trunc);
  std::string buf = "\t.file 1 \"huge.c\"\n";
  std::uint64_t written = 0;
  for (std::uint64_t i = 0; written < target; ++i) {
    // Alternate between the top and the bottom of the file, drifting inwards.
    const std::uint32_t step = static_cast<std::uint32_t>(i % lines);
    const std::uint32_t line = (i & 1) ? lines - step % lines : 1 + step % lines;
    buf += "\t.loc 1 " + std::to_string(line) + " 5\n";
    instructions(buf, rng, 2);
    spill(out, buf, written);
  }
  out << buf;
}

void many_files(const fs::path& dir, std::uint64_t target) {
  fs::create_directories(dir / "src");
  const int files = static_cast<int>(per_mb(target, 60, 100));
  std::string listing;
  for (int f = 1; f <= files; ++f) {
    const std::string name = "src/f" + std::to_string(f) + ".c";
    spit(dir / name, numbered_source(60, static_cast<unsigned>(f)));
    listing += "\t.file " + std::to_string(f) + " \"" + name + "\"\n";
  }
  std::mt19937 rng(3);
  std::ofstream out(dir / "big.s", std::ios::binary | std::ios::trunc);
  std::uint64_t written = 0;
  while (written < target) {
    // A run of marks in one file, then another file, as inlining does.
    const int f = static_cast<int>(rng() % files) + 1;
    std::uint32_t line = rng() % 50 + 1;
    for (int k = 0; k < 4; ++k) {
      listing += "\t.loc " + std::to_string(f) + " " + std::to_string(line) + " 3\n";
      line += rng() % 3;
      instructions(listing, rng, 2);
    }
    spill(out, listing, written);
  }
  out << listing;
}

void long_lines(const fs::path& dir, std::uint64_t target) {
  fs::create_directories(dir);
  const std::uint32_t lines = per_mb(target, 250, 2000);
  spit(dir / "src.c", numbered_source(lines, 4));
  std::mt19937 rng(4);
  std::ofstream out(dir / "big.s", std::ios::binary | std::ios::trunc);
  std::string buf = "\t.file 1 \"src.c\"\r\n";
  std::uint64_t written = 0;
  while (written < target) {
    buf += "\t.loc 1 " + std::to_string(rng() % lines + 1) + " 1\r\n";
    buf += "\t.ascii \"";
    const std::size_t len = 10000 + rng() % 20000;
    for (std::size_t i = 0; i < len; ++i) buf += static_cast<char>('a' + (i * 7 + len) % 26);
    buf += "\"\r\n";
    spill(out, buf, written);
  }
  out << buf;
}

void file_ends(const fs::path& dir, std::uint64_t target) {
  fs::create_directories(dir);
  const int files = static_cast<int>(per_mb(target, 25, 200));
  std::string listing;
  std::vector<std::uint32_t> sizes;
  for (int f = 1; f <= files; ++f) {
    const std::uint32_t n = static_cast<std::uint32_t>(f % 9);
    sizes.push_back(n);
    std::string text = numbered_source(n, static_cast<unsigned>(f));
    if (f % 2 && !text.empty()) text.pop_back();  // half of them without a final line feed
    spit(dir / ("s" + std::to_string(f) + ".c"), text);
    listing += "\t.file " + std::to_string(f) + " \"s" + std::to_string(f) + ".c\"\n";
  }
  std::mt19937 rng(5);
  std::ofstream out(dir / "big.s", std::ios::binary | std::ios::trunc);
  std::uint64_t written = 0;
  while (written < target) {
    const int f = static_cast<int>(rng() % files) + 1;
    const std::uint32_t line = sizes[static_cast<std::size_t>(f - 1)] + rng() % 6;  // at, and past, the end
    listing += "\t.loc " + std::to_string(f) + " " + std::to_string(line ? line : 1) + " 1\n";
    instructions(listing, rng, 2);
    spill(out, listing, written);
  }
  out << listing;
}

// Sources introduced as the listing goes, as in a unit that includes many
// small headers: each megabyte brings 80 new ones, and nearly every mark
// names another file than the one before, anywhere among those seen so far.
void distinct_files(const fs::path& dir, std::uint64_t target) {
  fs::create_directories(dir / "src");
  std::mt19937 rng(6);
  std::ofstream out(dir / "big.s", std::ios::binary | std::ios::trunc);
  std::string listing;
  std::uint64_t written = 0;
  std::uint32_t files = 0;
  const std::uint32_t lines = 34;  // about 1.2 KB each
  for (std::uint64_t mb = 0; written + listing.size() < target; ++mb) {
    for (int k = 0; k < 80; ++k) {
      ++files;
      const std::string name = "src/d" + std::to_string(files) + ".c";
      spit(dir / name, numbered_source(lines, files));
      listing += "\t.file " + std::to_string(files) + " \"" + name + "\"\n";
    }
    std::uint32_t f = files;
    while (written + listing.size() < (mb + 1) * 1000000 && written + listing.size() < target) {
      if (rng() % 16) f = rng() % files + 1;  // nearly every mark: another file
      listing += "\t.loc " + std::to_string(f) + " " + std::to_string(rng() % lines + 1) + " 7\n";
      instructions(listing, rng, 2);
      spill(out, listing, written);
    }
  }
  out << listing;
}

// Renumbers `.L<digits>` labels and changes `addl` to `subl` in the first
// instruction of one function in 64.
void perturb(const fs::path& dir, const std::string& listing, const std::string& result) {
  std::ifstream in(dir / listing);
  if (!in) die("cannot read " + (dir / listing).string());
  std::ofstream out(dir / result);
  std::string line;
  std::uint64_t functions = 0;
  bool change_next = false;
  while (std::getline(in, line)) {
    if (line.find("@function") != std::string::npos) change_next = ++functions % 64 == 0;
    if (change_next && line.compare(0, 5, "\taddl") == 0) {
      line.replace(1, 4, "subl");
      change_next = false;
    }
    std::string renumbered;
    for (std::size_t i = 0; i < line.size();) {
      if (line.compare(i, 2, ".L") == 0 && i + 2 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 2]))) {
        std::size_t j = i + 2;
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
        renumbered += ".L" + std::to_string(std::stoull(line.substr(i + 2, j - i - 2)) + 7);
        i = j;
      } else {
        renumbered += line[i++];
      }
    }
    out << renumbered << '\n';
  }
  if (!out) die("cannot write " + (dir / result).string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) die("usage: see the comment at the top of bench/workload.cc");
  const std::string mode = argv[1];
  const fs::path dir = argv[2];
  if (mode == "program" && argc == 5) program(dir, static_cast<unsigned>(std::atoi(argv[3])), std::atoi(argv[4]));
  else if (mode == "replicate" && argc == 5) replicate(dir, argv[3], megabytes(argv[4]));
  else if (mode == "jumps" && argc == 4) jumps(dir, megabytes(argv[3]));
  else if (mode == "many-files" && argc == 4) many_files(dir, megabytes(argv[3]));
  else if (mode == "distinct-files" && argc == 4) distinct_files(dir, megabytes(argv[3]));
  else if (mode == "long-lines" && argc == 4) long_lines(dir, megabytes(argv[3]));
  else if (mode == "file-ends" && argc == 4) file_ends(dir, megabytes(argv[3]));
  else if (mode == "perturb" && argc == 5) perturb(dir, argv[3], argv[4]);
  else die("bad arguments for " + mode);
  return 0;
}
