// RemarkPiece: the remarks read from one piece of a record, before they
// join the set.
//
// The readers parse pieces of a record on several threads at once; a set
// is built on one. So a piece keeps its own texts, each once (by number),
// and the set interns only a piece's distinct texts when it appends it, in
// record order (RemarkSet::append).
//
// Also here: how a message becomes one line (one_line).
//
// Thread contract: a piece is filled by one thread at a time; different
// pieces may be filled at once.
#ifndef WEAVASM_REMARKS_REMARK_PIECE_H
#define WEAVASM_REMARKS_REMARK_PIECE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/text_arena.h"
#include "remarks/remark_set.h"

namespace weavasm {

/// `text` as one line: every run of white space and other control
/// characters (bytes below 32, and 127) becomes one space, and the ends
/// are trimmed. Other bytes are kept as they are.
void one_line(std::string& text);

class RemarkPiece {
 public:
  using TextId = std::uint32_t;
  /// Text 0 is the empty one.
  static constexpr TextId no_text = 0;

  struct Entry {
    TextId file = no_text, pass = no_text, name = no_text, message = no_text, function = no_text;
    std::uint32_t line = 0, column = 0;
    std::uint32_t chain_begin = 0;  // into sites
    std::uint16_t chain_size = 0;
    RemarkKind kind = RemarkKind::analysis;
  };
  struct Site {
    TextId function = no_text, file = no_text;
    std::uint32_t line = 0, column = 0;
  };

  RemarkPiece() { clear(); }

  /// Empties the piece for the next one.
  void clear() {
    entries.clear();
    sites.clear();
    ids_.clear();
    texts.assign(1, std::string_view());
    arena_.reset(new TextArena);
  }

  /// The number of `text` in this piece, added when it is new.
  TextId text(std::string_view text) {
    if (text.empty()) return no_text;
    auto found = ids_.find(text);
    if (found != ids_.end()) return found->second;
    const std::string_view kept = arena_->add(text);
    const TextId id = static_cast<TextId>(texts.size());
    texts.push_back(kept);
    ids_.emplace(kept, id);
    return id;
  }

  std::vector<Entry> entries;
  std::vector<Site> sites;
  /// The piece's texts by number.
  std::vector<std::string_view> texts;

 private:
  std::unordered_map<std::string_view, TextId> ids_;
  std::unique_ptr<TextArena> arena_;
};

}  // namespace weavasm

#endif
