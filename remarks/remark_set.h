// RemarkSet: the optimisation remarks of one record, in memory.
//
// A compiler's record of a big unit holds hundreds of thousands of remarks
// whose file, pass and function names repeat over and over. So a Remark is
// small (56 bytes): each of its texts is a Text, a pointer to one copy of
// that text in the set's arena, the same pointer for the same text wherever
// it occurs in the set. Two texts of one set are equal exactly when their
// Texts are.
//
// What the record says is kept as it says it: the file as the record names
// it (relative or absolute, never looked up), line and column (0 where the
// record gives none), the pass ("loop-vectorize", "inline", gcc's "vect"),
// the name (clang's Name such as "Vectorized"; gcc's: the compiler
// function that emitted it, such as "vect_analyze_loop"; the text format
// has none), the message as one line, and the function. The kinds of the
// three formats map onto three:
//   passed   clang !Passed;   gcc "success";            -fopt-info "optimized"
//   missed   clang !Missed, !Failure; gcc "failure";    -fopt-info "missed"
//   analysis clang !Analysis, !AnalysisFPCommute, !AnalysisAliasing;
//            gcc "note" and "scope";                    -fopt-info "note"
//
// The inlining chain, where the record gives one (gcc's "inlining_chain"
// of more than one function): sites(remark), from the innermost outwards.
// The first site is the function whose code the remark is about (no
// place); each one after it the function that code was inlined into, at
// the call's place: "inlined from outer at w.c:6".
//
// Thread contract: one thread builds a set (the readers do); once it is
// read, any number of threads may read it. Texts stay valid as long as the
// set, which may be moved.
#ifndef WEAVASM_REMARKS_REMARK_SET_H
#define WEAVASM_REMARKS_REMARK_SET_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace weavasm {

class TextArena;
class RemarkPiece;

/// One text of a set: a pointer to its length and bytes in the set's arena.
/// A default Text is the empty text.
class Text {
 public:
  Text() : at_(empty_) {}
  std::string_view view() const {
    std::uint32_t n;
    std::memcpy(&n, at_, sizeof n);
    return std::string_view(at_ + sizeof n, n);
  }
  operator std::string_view() const { return view(); }
  bool empty() const { return view().empty(); }
  /// The same text, for two Texts of one set.
  bool operator==(const Text& o) const { return at_ == o.at_; }
  bool operator!=(const Text& o) const { return at_ != o.at_; }
  bool operator==(std::string_view s) const { return view() == s; }
  bool operator!=(std::string_view s) const { return view() != s; }
  /// An identity for hashing (equal Texts of one set, equal identities).
  const void* identity() const { return at_; }

 private:
  friend class RemarkSet;
  explicit Text(const char* at) : at_(at) {}
  static const char empty_[sizeof(std::uint32_t)];
  const char* at_;
};

enum class RemarkKind : std::uint8_t { passed, missed, analysis };

/// "passed", "missed" or "analysis".
const char* kind_name(RemarkKind kind);

struct Remark {
  Text file;
  Text pass;
  Text name;
  Text message;
  Text function;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  /// The inlining chain: sites [chain_begin, chain_begin + chain_size) of
  /// the set; none when chain_size is 0.
  std::uint32_t chain_begin = 0;
  std::uint16_t chain_size = 0;
  RemarkKind kind = RemarkKind::analysis;
};

/// One step of an inlining chain.
struct InlineSite {
  Text function;
  Text file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

/// The formats a record comes in, told apart by content.
enum class RecordFormat : std::uint8_t {
  none,          // an empty file: no remarks
  clang_yaml,    // clang -fsave-optimization-record
  gcc_json,      // gcc -fsave-optimization-record, uncompressed
  gcc_json_gz,   // ... as gcc writes it, gzipped
  gcc_text,      // gcc -fopt-info[-all]=FILE
};

/// "none", "clang-yaml", "gcc-json", "gcc-json-gz" or "gcc-text".
const char* format_name(RecordFormat format);

class RemarkSet {
 public:
  RemarkSet();
  RemarkSet(RemarkSet&&) noexcept;
  RemarkSet& operator=(RemarkSet&&) noexcept;
  ~RemarkSet();

  /// Every remark, in the record's order (gcc's nested ones after the one
  /// they are nested in).
  const std::vector<Remark>& remarks() const { return remarks_; }
  std::size_t size() const { return remarks_.size(); }
  RecordFormat format() const { return format_; }

  struct Sites {
    const InlineSite* first;
    std::size_t count;
    const InlineSite* begin() const { return first; }
    const InlineSite* end() const { return first + count; }
    std::size_t size() const { return count; }
  };
  /// The remark's inlining chain (empty when the record gives none).
  Sites sites(const Remark& remark) const {
    return Sites{sites_.data() + remark.chain_begin, remark.chain_size};
  }

  /// The bytes the set holds: remarks, sites and texts.
  std::size_t memory() const;

  // Building (the readers'):
  void set_format(RecordFormat format) { format_ = format; }
  /// The set's Text for `text`, added when it is new.
  Text intern(std::string_view text);
  /// Appends a piece's remarks, its texts interned. The piece is left as
  /// it was.
  void append(const RemarkPiece& piece);
  /// Ends building: frees what only building needs (intern and append
  /// are not called after it).
  void finish();
  /// Drops every remark and text.
  void clear();

 private:
  struct Interner;
  std::vector<Remark> remarks_;
  std::vector<InlineSite> sites_;
  std::unique_ptr<TextArena> arena_;
  std::unique_ptr<Interner> interner_;
  std::vector<Text> mapped_;  // append's scratch: a piece's texts as Texts
  RecordFormat format_ = RecordFormat::none;
};

}  // namespace weavasm

#endif
