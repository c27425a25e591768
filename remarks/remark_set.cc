/*
 * Builds a set on one thread from pieces, then drops what only building needs. A piece's numbered
 * texts go through intern, which keeps one arena copy of each distinct text, and its entries are
 * rewritten with the resulting pointers. Pieces must be appended in record order, because remarks
 * and sites simply join the end. After finish the interner is gone, so clear must run before
 * intern or append is used again.
 */
#include "remarks/remark_set.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "io/text_arena.h"
#include "remarks/remark_piece.h"

namespace weavasm {

const char Text::empty_[sizeof(std::uint32_t)] = {0, 0, 0, 0};

const char* kind_name(RemarkKind kind) {
  switch (kind) {
    case RemarkKind::passed: return "passed";
    case RemarkKind::missed: return "missed";
    case RemarkKind::analysis: break;
  }
  return "analysis";
}

const char* format_name(RecordFormat format) {
  switch (format) {
    case RecordFormat::none: break;
    case RecordFormat::clang_yaml: return "clang-yaml";
    case RecordFormat::gcc_json: return "gcc-json";
    case RecordFormat::gcc_json_gz: return "gcc-json-gz";
    case RecordFormat::gcc_text: return "gcc-text";
  }
  return "none";
}

// Compacts in place: out never passes the byte being read, since a space is written only after at
// least one blank was skipped.
void one_line(std::string& text) {
  std::size_t out = 0;
  bool gap = false;  // a run of blanks waits to become one space
  for (const char c : text) {
    const unsigned u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 127) {
      // No gap opens before the first kept byte, and one still open at the end is dropped: "
      // a\t\nb " becomes "a b".
      gap = out > 0;
      continue;
    }
    if (gap) text[out++] = ' ';
    gap = false;
    text[out++] = c;
  }
  text.resize(out);
}

// Keyed by the text's bytes in the arena, so a lookup needs no copy.
struct RemarkSet::Interner {
  std::unordered_map<std::string_view, Text> texts;
};

RemarkSet::RemarkSet() : arena_(new TextArena), interner_(new Interner) {}
RemarkSet::RemarkSet(RemarkSet&&) noexcept = default;
RemarkSet& RemarkSet::operator=(RemarkSet&&) noexcept = default;
RemarkSet::~RemarkSet() = default;

Text RemarkSet::intern(std::string_view text) {
  // The empty text stays out of the arena; its shared static address keeps pointer equality true
  // for it too.
  if (text.empty()) return Text();
  auto found = interner_->texts.find(text);
  if (found != interner_->texts.end()) return found->second;
  if (text.size() > UINT32_MAX) throw std::length_error("remark text");
  const std::uint32_t n = static_cast<std::uint32_t>(text.size());
  char length[sizeof n];
  std::memcpy(length, &n, sizeof n);
  const std::string_view kept = arena_->add(std::string_view(length, sizeof n), text);
  const Text t(kept.data());
  // The key skips the four length bytes and views the arena's copy, so it outlives the caller's
  // text.
  interner_->texts.emplace(kept.substr(sizeof n), t);
  return t;
}

void RemarkSet::append(const RemarkPiece& piece) {
  mapped_.resize(piece.texts.size());
  for (std::size_t i = 0; i < piece.texts.size(); ++i) mapped_[i] = intern(piece.texts[i]);
  if (sites_.size() + piece.sites.size() > UINT32_MAX) throw std::length_error("inlining sites");
  const std::uint32_t site_base = static_cast<std::uint32_t>(sites_.size());
  for (const RemarkPiece::Site& s : piece.sites) {
    InlineSite site;
    site.function = mapped_[s.function];
    site.file = mapped_[s.file];
    site.line = s.line;
    site.column = s.column;
    sites_.push_back(site);
  }
  for (const RemarkPiece::Entry& e : piece.entries) {
    Remark r;
    r.file = mapped_[e.file];
    r.pass = mapped_[e.pass];
    r.name = mapped_[e.name];
    r.message = mapped_[e.message];
    r.function = mapped_[e.function];
    r.line = e.line;
    r.column = e.column;
    r.chain_size = e.chain_size;
    // A piece's chain_begin counts from its own first site: with 10 sites already in the set, 3
    // becomes 13.
    r.chain_begin = e.chain_size ? site_base + e.chain_begin : 0;
    r.kind = e.kind;
    remarks_.push_back(r);
  }
}

void RemarkSet::finish() {
  interner_.reset();
  std::vector<Text>().swap(mapped_);
  remarks_.shrink_to_fit();
  sites_.shrink_to_fit();
}

void RemarkSet::clear() {
  remarks_.clear();
  sites_.clear();
  arena_.reset(new TextArena);
  interner_.reset(new Interner);
  format_ = RecordFormat::none;
}

std::size_t RemarkSet::memory() const {
  return remarks_.capacity() * sizeof(Remark) + sites_.capacity() * sizeof(InlineSite) + arena_->capacity();
}

}  // namespace weavasm
