#include "remarks/json_record.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/parallel.h"
#include "remarks/remark_piece.h"

namespace weavasm {

namespace {

constexpr std::size_t in_block = 256 * 1024;
constexpr std::size_t out_block = 1024 * 1024;
// One element (a pass, or a remark with those nested in it) larger than
// this is not gcc's: refused rather than held.
constexpr std::size_t element_max = std::size_t{1} << 30;

// The record's JSON text, a block at a time, inflated where it is gzipped.
class JsonText {
 public:
  JsonText(const RecordInput& input, bool gzipped, std::optional<RecordError>& error)
      : input_(input), gz_(gzipped), error_(error), out_(out_block) {
    if (!gz_) return;
    in_.resize(in_block);
    std::memset(&zs_, 0, sizeof zs_);
    if (inflateInit2(&zs_, 15 + 16) != Z_OK) {
      error_ = input_.error("out of memory");
      return;
    }
    z_open_ = true;
  }
  ~JsonText() {
    if (z_open_) inflateEnd(&zs_);
  }
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  /// The next block; false at the end or on an error.
  bool next(const char*& p, std::size_t& n) {
    if (error_) return false;
    if (!gz_) {
      n = input_.read_at(offset_, out_.data(), out_.size(), error_);
      offset_ += static_cast<std::int64_t>(n);
      p = out_.data();
      return n > 0 && !error_;
    }
    for (;;) {
      if (zs_.avail_in == 0 && !in_eof_) refill();
      if (error_) return false;
      if (member_done_) {
        if (zs_.avail_in == 0) return false;
        // gzip allows members one after another; anything else after the
        // stream is not gcc's.
        if (zs_.next_in[0] != 0x1f || inflateReset(&zs_) != Z_OK) return fail("data after the compressed stream");
        member_done_ = false;
      }
      if (zs_.avail_in == 0) return fail("truncated: the compressed data ends early");
      zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
      zs_.avail_out = static_cast<uInt>(out_.size());
      const int r = inflate(&zs_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) member_done_ = true;
      else if (r == Z_MEM_ERROR) return fail("out of memory");
      else if (r != Z_OK && r != Z_BUF_ERROR)
        return fail(std::string("corrupt compressed data") + (zs_.msg ? std::string(" (") + zs_.msg + ")" : std::string()));
      n = out_.size() - zs_.avail_out;
      if (n > 0) {
        p = out_.data();
        produced_ += n;
        return true;
      }
    }
  }

  /// The JSON bytes given so far.
  std::uint64_t produced() const { return produced_; }

 private:
  void refill() {
    const std::size_t got = input_.read_at(offset_, in_.data(), in_.size(), error_);
    offset_ += static_cast<std::int64_t>(got);
    if (got == 0) in_eof_ = true;
    zs_.next_in = reinterpret_cast<Bytef*>(in_.data());
    zs_.avail_in = static_cast<uInt>(got);
  }
  /// An error of the compressed stream, at the compressed byte it stopped at.
  bool fail(const std::string& what) {
    RecordError e = input_.error(what);
    e.offset = static_cast<std::uint64_t>(offset_) - zs_.avail_in;
    e.has_offset = true;
    e.compressed = true;
    error_ = e;
    return false;
  }

  const RecordInput& input_;
  const bool gz_;
  std::optional<RecordError>& error_;
  std::vector<char> out_;
  std::vector<char> in_;
  z_stream zs_;
  bool z_open_ = false;
  bool in_eof_ = false;
  bool member_done_ = false;
  std::int64_t offset_ = 0;
  std::uint64_t produced_ = 0;
};

// One element of the JSON text, in a batch's bytes.
struct Element {
  std::size_t begin;       // in Batch::bytes; the element ends with a NUL there
  std::uint64_t offset;    // in the JSON text
  bool in_list;            // of an inner list (a pass or a remark), not the object at the top
};

// Elements parsed together on one thread, and what they say: remarks
// (their pass still the id the record gives) and passes, in order.
struct Batch {
  std::vector<char> bytes;
  std::vector<Element> elements;
  RemarkPiece piece;
  struct Pass {
    std::size_t before;  // the remarks of the batch before it
    std::string id, name;
  };
  std::vector<Pass> passes;
  std::optional<RecordError> error;

  void clear() {
    bytes.clear();
    elements.clear();
    piece.clear();
    passes.clear();
    error.reset();
  }
};

using Value = rapidjson::Value;

// One thread's parser: RapidJSON's reader, with a handler that builds the
// element's values in a pool emptied for each element, so an element costs
// no allocation unless it outgrows the pool and the handler's stack.
//
// The handler builds the values, not RapidJSON's document: the document's
// stack (Debian's RapidJSON 1.1.0) adds to a null pointer at the start of
// every parse, which UndefinedBehaviorSanitizer stops the sanitised builds
// on.
class ElementParser {
 public:
  /// An element nested deeper is refused: RapidJSON's reader recurses, on a
  /// worker's small stack (io/parallel.cc), and has no limit of its own.
  /// gcc's records nest about ten deep; 256 levels fit the stack in every
  /// build, the sanitised ones too (clang's AddressSanitizer build
  /// overflowed it at about 730).
  static constexpr unsigned max_depth = 256;

  ElementParser() : space_(new char[pool_bytes]), pool_(space_.get(), pool_bytes) {}
  ElementParser(const ElementParser&) = delete;
  ElementParser& operator=(const ElementParser&) = delete;

  /// Parses the NUL-terminated `text` in place: its strings are decoded
  /// where they are, and the element's value points into it until the next
  /// call. On an error, null, with what is wrong and at which byte of `text`.
  const Value* parse(char* text, std::string& what, std::size_t& at) {
    top_ = 0;
    pool_.Clear();
    text_ = text;
    depth_ = 0;
    refused_ = none;
    rapidjson::Reader reader;
    rapidjson::InsituStringStream in(text);
    // UTF-8 checked in strings: gcc writes it, and a record that is not
    // is refused rather than shown garbled.
    if (!reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag>(in, *this).IsError())
      return &values_[top_ - 1];
    at = reader.GetErrorOffset();
    switch (refused_) {
      case too_deep:
        what = "nested more than " + std::to_string(max_depth) + " deep";
        --at;  // the bracket, not the byte after it
        break;
      case surrogate:
        what = rapidjson::GetParseError_En(rapidjson::kParseErrorStringUnicodeSurrogateInvalid);
        at = refused_at_;
        break;
      case none:
        what = rapidjson::GetParseError_En(reader.GetParseErrorCode());
        break;
    }
    if (!what.empty() && what.back() == '.') what.pop_back();
    return nullptr;
  }

  // The reader's handler: each value is set in the next slot of a stack,
  // and a list or an object takes the values set since it began. Refused
  // here, as RapidJSON lets them through: an element nested too deep, and a
  // string with a lone UTF-16 surrogate ("\udc00"), which RapidJSON decodes
  // to bytes that are not UTF-8.
  using SizeType = rapidjson::SizeType;
  bool Null() { return set(next().SetNull()); }
  bool Bool(bool b) { return set(next().SetBool(b)); }
  bool Int(int i) { return set(next().SetInt(i)); }
  bool Uint(unsigned u) { return set(next().SetUint(u)); }
  bool Int64(std::int64_t i) { return set(next().SetInt64(i)); }
  bool Uint64(std::uint64_t u) { return set(next().SetUint64(u)); }
  bool Double(double x) { return set(next().SetDouble(x)); }
  bool RawNumber(const char* s, SizeType n, bool copy) { return String(s, n, copy); }  // not asked for
  bool String(const char* s, SizeType n, bool) {
    return utf8(s, n) && set(next().SetString(rapidjson::StringRef(s, n)));
  }
  bool Key(const char* s, SizeType n, bool copy) { return String(s, n, copy); }
  bool StartObject() { return deeper(); }
  bool StartArray() { return deeper(); }
  bool EndObject(SizeType members) {
    --depth_;
    const std::size_t end = top_, first = end - 2 * std::size_t{members};
    Value& object = next();  // built past its members, then moved down to the first
    object.SetObject();
    for (std::size_t i = first; i < end; i += 2) object.AddMember(values_[i], values_[i + 1], pool_);
    return down(first, end);
  }
  bool EndArray(SizeType elements) {
    --depth_;
    const std::size_t end = top_, first = end - elements;
    Value& array = next();
    array.SetArray().Reserve(elements, pool_);
    for (std::size_t i = first; i < end; ++i) array.PushBack(values_[i], pool_);
    return down(first, end);
  }

 private:
  static constexpr std::size_t pool_bytes = 256 * 1024;

  // Each value is set in its slot: one made aside and copied in stalled on
  // the copy (a tenth of the parse, measured).
  Value& next() {
    if (top_ == values_.size()) values_.resize(2 * values_.size() + 64);
    return values_[top_++];
  }
  static bool set(Value&) { return true; }
  /// The list or object just built at `end` takes the place of its first
  /// value (none: it is there already).
  bool down(std::size_t first, std::size_t end) {
    if (first != end) values_[first] = std::move(values_[end]);
    top_ = first + 1;
    return true;
  }
  bool deeper() {
    if (++depth_ <= max_depth) return true;
    refused_ = too_deep;
    return false;
  }
  /// A decoded string (in place: its quote is the byte before it). The
  /// input is valid UTF-8, so 0xED followed by 0xA0-0xBF, a surrogate's
  /// encoding, came from an escape.
  bool utf8(const char* s, SizeType n) {
    const char* const end = s + n;
    for (const char* p = s;; ++p) {
      // Most strings are a few bytes: memchr is worth its call on long ones.
      if (end - p < 32) {
        while (p < end && static_cast<unsigned char>(*p) != 0xed) ++p;
        if (p == end) return true;
      } else if (!(p = static_cast<const char*>(std::memchr(p, 0xed, static_cast<std::size_t>(end - p))))) {
        return true;
      }
      if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xa0) {
        refused_ = surrogate;
        refused_at_ = static_cast<std::size_t>(s - text_) - 1;
        return false;
      }
    }
  }

  std::unique_ptr<char[]> space_;
  rapidjson::MemoryPoolAllocator<> pool_;
  std::vector<Value> values_;  // [0, top_): the values not yet in a list or an object
  std::size_t top_ = 0;
  const char* text_ = nullptr;
  unsigned depth_ = 0;
  enum { none, too_deep, surrogate } refused_ = none;
  std::size_t refused_at_ = 0;  // of the refused string's quote
};

std::string_view text_of(const Value& v) { return std::string_view(v.GetString(), v.GetStringLength()); }

/// The first member named `key`, or null.
const Value* member(const Value& object, std::string_view key) {
  for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m)
    if (text_of(m->name) == key) return &m->value;
  return nullptr;
}

/// The first member named `key` when it is a string.
bool string_member(const Value& object, std::string_view key, std::string_view& out) {
  const Value* v = member(object, key);
  if (!v || !v->IsString()) return false;
  out = text_of(*v);
  return true;
}

// Parses a batch's elements, with one thread's parser.
class ElementReader {
 public:
  ElementReader(const RecordInput& input, ElementParser& parser, Batch& batch)
      : input_(input), parser_(parser), batch_(batch), piece_(batch.piece) {}

  void run() {
    for (const Element& e : batch_.elements)
      if ((batch_.error = element(e))) break;
  }

 private:
  std::optional<RecordError> element(const Element& el) {
    offset_ = el.offset;
    std::string what;
    std::size_t at = 0;
    const Value* doc = parser_.parse(batch_.bytes.data() + el.begin, what, at);
    if (!doc) {
      offset_ += at;
      return error("malformed JSON (" + what + ")");
    }
    if (!doc->IsObject()) return error("expected an object");
    if (!el.in_list) return std::nullopt;  // who wrote the record: nothing needed
    if (member(*doc, "kind")) return remark(*doc);
    if (member(*doc, "id")) return passes(*doc);
    return error("neither a remark nor a pass");
  }

  std::optional<RecordError> error(const std::string& what) const {
    RecordError e = input_.error(what);
    e.offset = offset_;
    e.has_offset = true;
    return e;
  }

  std::optional<RecordError> passes(const Value& top) {
    std::vector<const Value*> todo{&top};
    while (!todo.empty()) {
      const Value& pass = *todo.back();
      if (!pass.IsObject()) return error("a pass is not an object");
      todo.pop_back();
      std::string_view id, name;
      if (!string_member(pass, "id", id)) return error("a pass's id is not a string");
      if (string_member(pass, "name", name))
        batch_.passes.push_back(Batch::Pass{piece_.entries.size(), std::string(id), std::string(name)});
      const Value* children = member(pass, "children");
      if (children && children->IsArray()) {
        for (auto c = children->End(); c != children->Begin();) todo.push_back(&*--c);
      }
    }
    return std::nullopt;
  }

  static bool number(const Value& v, std::uint32_t& out) {
    if (!v.IsInt64()) return false;
    const std::int64_t i = v.GetInt64();
    if (i < 0 || i > static_cast<std::int64_t>(UINT32_MAX)) return false;
    out = static_cast<std::uint32_t>(i);
    return true;
  }

  /// {"file", "line", "column"}.
  std::optional<RecordError> place(const Value& loc, RemarkPiece::TextId& file, std::uint32_t& line,
                                   std::uint32_t& column) {
    if (!loc.IsObject()) return error("a location is not an object");
    for (auto kv = loc.MemberBegin(); kv != loc.MemberEnd(); ++kv) {
      const std::string_view k = text_of(kv->name);
      if (k == "file") {
        if (!kv->value.IsString()) return error("a location's file is not a string");
        file = piece_.text(text_of(kv->value));
      } else if (k == "line") {
        if (!number(kv->value, line)) return error("a location's line is not a number");
      } else if (k == "column") {
        if (!number(kv->value, column)) return error("a location's column is not a number");
      }
    }
    return std::nullopt;
  }

  std::optional<RecordError> one(const Value& r, std::vector<const Value*>& children) {
    RemarkPiece::Entry entry;
    std::string_view kind;
    if (!string_member(r, "kind", kind)) return error("a remark's kind is not a string");
    if (kind == "success") entry.kind = RemarkKind::passed;
    else if (kind == "failure") entry.kind = RemarkKind::missed;
    else if (kind == "note" || kind == "scope") entry.kind = RemarkKind::analysis;
    else return error("unknown kind of remark \"" + std::string(kind) + "\"");
    message_.clear();
    bool has_function = false;
    const std::size_t chain_at = piece_.sites.size();
    for (auto kv = r.MemberBegin(); kv != r.MemberEnd(); ++kv) {
      const std::string_view k = text_of(kv->name);
      const Value& v = kv->value;
      if (k == "location") {
        if (auto e = place(v, entry.file, entry.line, entry.column)) return e;
      } else if (k == "pass") {
        if (!v.IsString()) return error("a remark's pass is not a string");
        entry.pass = piece_.text(text_of(v));  // named once the passes before it are known
      } else if (k == "function") {
        if (!v.IsString()) return error("a remark's function is not a string");
        entry.function = piece_.text(text_of(v));
        has_function = true;
      } else if (k == "impl_location") {
        std::string_view f;
        if (v.IsObject() && string_member(v, "function", f)) entry.name = piece_.text(f);
      } else if (k == "message") {
        if (!v.IsArray()) return error("a remark's message is not a list");
        for (auto part = v.Begin(); part != v.End(); ++part) {
          std::string_view s;
          if (part->IsString()) {
            s = text_of(*part);
            message_.append(s.data(), s.size());
          } else if (part->IsObject()) {
            for (const char* key : {"expr", "stmt", "symtab_node"})
              if (string_member(*part, key, s)) {
                message_.append(s.data(), s.size());
                break;
              }
          }
        }
      } else if (k == "inlining_chain") {
        if (!v.IsArray()) return error("an inlining chain is not a list");
        for (auto step = v.Begin(); step != v.End(); ++step) {
          if (!step->IsObject()) return error("a step of an inlining chain is not an object");
          RemarkPiece::Site site;
          for (auto s = step->MemberBegin(); s != step->MemberEnd(); ++s) {
            const std::string_view sk = text_of(s->name);
            if (sk == "fndecl") {
              if (!s->value.IsString()) return error("an inlined function is not a string");
              site.function = piece_.text(text_of(s->value));
            } else if (sk == "site") {
              if (auto e = place(s->value, site.file, site.line, site.column)) return e;
            }
          }
          piece_.sites.push_back(site);
        }
      } else if (k == "children") {
        if (!v.IsArray()) return error("a remark's children are not a list");
        for (auto child = v.Begin(); child != v.End(); ++child) children.push_back(&*child);
      }
    }
    const std::size_t chain = piece_.sites.size() - chain_at;
    if (!has_function && chain > 0) entry.function = piece_.sites[chain_at].function;
    if (chain > 1 && chain <= UINT16_MAX) {
      entry.chain_begin = static_cast<std::uint32_t>(chain_at);
      entry.chain_size = static_cast<std::uint16_t>(chain);
    } else {
      piece_.sites.resize(chain_at);  // one function alone is no chain
    }
    one_line(message_);
    entry.message = piece_.text(message_);
    piece_.entries.push_back(entry);
    return std::nullopt;
  }

  std::optional<RecordError> remark(const Value& top) {
    // The nested remarks follow the one they are nested in, in order.
    std::vector<const Value*> todo;
    std::vector<const Value*> children;
    const Value* r = &top;
    for (;;) {
      children.clear();
      if (auto e = one(*r, children)) return e;
      todo.insert(todo.end(), children.rbegin(), children.rend());
      if (todo.empty()) break;
      r = todo.back();
      if (!r->IsObject()) return error("a nested remark is not an object");
      todo.pop_back();
    }
    return std::nullopt;
  }

  const RecordInput& input_;
  ElementParser& parser_;
  Batch& batch_;
  RemarkPiece& piece_;
  std::string message_;
  std::uint64_t offset_ = 0;
};

// Names the passes of a batch's remarks by the passes listed before each,
// on the caller, in record order.
class PassNames {
 public:
  void name(Batch& batch) {
    std::size_t next = 0;
    named_.assign(batch.piece.texts.size(), unnamed);
    for (std::size_t i = 0; i < batch.piece.entries.size(); ++i) {
      for (; next < batch.passes.size() && batch.passes[next].before <= i; ++next) {
        names_[batch.passes[next].id] = batch.passes[next].name;
        named_.assign(batch.piece.texts.size(), unnamed);  // a pass newly listed may rename an id
      }
      RemarkPiece::TextId& pass = batch.piece.entries[i].pass;
      if (pass == RemarkPiece::no_text) continue;
      if (named_.size() <= pass) named_.resize(pass + 1, unnamed);
      if (named_[pass] == unnamed) {
        const auto found = names_.find(std::string(batch.piece.texts[pass]));
        named_[pass] = found == names_.end() ? pass : batch.piece.text(found->second);
      }
      pass = named_[pass];
    }
    for (; next < batch.passes.size(); ++next) names_[batch.passes[next].id] = batch.passes[next].name;
  }

 private:
  static constexpr RemarkPiece::TextId unnamed = UINT32_MAX;
  std::unordered_map<std::string, std::string> names_;
  std::vector<RemarkPiece::TextId> named_;  // per text of the batch: what the id names
};

// The elements in batches of about batch_bytes, one batch per thread in
// a round: parsed at once on the pool, then handed to the set in order.
class Batches {
 public:
  Batches(const RecordInput& input, WorkerPool& pool, RemarkSet& set)
      : input_(input), pool_(pool), set_(set), batches_(pool.threads()), parsers_(pool.threads()) {}

  /// Where the element being cut goes.
  std::vector<char>& bytes() { return batches_[filled_].bytes; }

  /// The element [begin, end of bytes()) is whole.
  std::optional<RecordError> done(std::size_t begin, std::uint64_t offset, bool in_list) {
    Batch& b = batches_[filled_];
    b.bytes.push_back('\0');  // where the parser stops
    b.elements.push_back(Element{begin, offset, in_list});
    if (b.bytes.size() < batch_bytes) return std::nullopt;
    if (++filled_ < batches_.size()) return std::nullopt;
    return round();
  }

  /// Parses and hands over what is left.
  std::optional<RecordError> finish() {
    if (!batches_[filled_].elements.empty()) ++filled_;
    return round();
  }

 private:
  static constexpr std::size_t batch_bytes = 1024 * 1024;

  std::optional<RecordError> round() {
    const std::size_t n = filled_;
    filled_ = 0;
    pool_.each(n, [&](std::size_t i, std::size_t thread) { ElementReader(input_, parsers_[thread], batches_[i]).run(); });
    std::optional<RecordError> error;
    for (std::size_t i = 0; i < n; ++i) {
      if (!error) {
        error = batches_[i].error;
        if (!error) {
          names_.name(batches_[i]);
          set_.append(batches_[i].piece);
        }
      }
      batches_[i].clear();
    }
    return error;
  }

  const RecordInput& input_;
  WorkerPool& pool_;
  RemarkSet& set_;
  std::vector<Batch> batches_;
  std::vector<ElementParser> parsers_;  // one per thread
  PassNames names_;
  std::size_t filled_ = 0;  // batches full
};

// Cuts the JSON text into the elements of gcc's layout: the top array's
// objects and the objects of its inner lists. It follows strings (a
// bracket in a string is text) and checks the commas and brackets of the
// two outer levels; RapidJSON checks each element.
class Cutter {
 public:
  Cutter(const RecordInput& input, Batches& batches) : input_(input), batches_(batches) {}

  std::optional<RecordError> feed(const char* p, std::size_t n) {
    const char* const b = p;
    const char* const e = p + n;
    while (p < e) {
      if (state_ == element) {
        p = collect(p, e);
        if (too_big_) return error(start_, "an element of more than 1 GiB");
        if (state_ != element) {
          if (auto err = batches_.done(begin_, start_, parent_ == list_after)) return err;
        }
        continue;
      }
      const char c = *p;
      const std::uint64_t at = offset_ + static_cast<std::uint64_t>(p - b);
      ++p;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      if (at == 0 && c == '\xef' && e - p >= 2 && p[0] == '\xbb' && p[1] == '\xbf') {
        p += 2;  // a byte-order mark
        continue;
      }
      switch (state_) {
        case before:
          if (c != '[') return error(at, "expected '[': gcc's record is an array");
          state_ = top_first;
          break;
        case top_first:
        case top_value:
        case list_first:
        case list_value: {
          const bool in_list = state_ == list_first || state_ == list_value;
          if (c == ']' && (state_ == top_first || state_ == list_first)) {
            state_ = in_list ? top_after : done;
          } else if (c == '{') {
            begin(at, in_list ? list_after : top_after);
          } else if (c == '[' && !in_list) {
            state_ = list_first;
          } else {
            return error(at, in_list ? "expected an object" : "expected a list or an object");
          }
          break;
        }
        case top_after:
        case list_after:
          if (c == ',') state_ = state_ == top_after ? top_value : list_value;
          else if (c == ']') state_ = state_ == top_after ? done : top_after;
          else return error(at, "expected ',' or ']'");
          break;
        case done:
          return error(at, "text after the record's end");
        case element:
          break;
      }
      if (state_ == element) {
        // The element's first byte is its '{', already consumed.
        begin_ = batches_.bytes().size();
        batches_.bytes().push_back('{');
      }
    }
    offset_ += n;
    return std::nullopt;
  }

  std::optional<RecordError> finish(std::uint64_t end) {
    if (state_ == done) return std::nullopt;
    if (state_ == before) return error(end, "no record");
    return error(end, "truncated: the record ends early");
  }

 private:
  enum State { before, top_first, top_value, top_after, list_first, list_value, list_after, element, done };

  std::optional<RecordError> error(std::uint64_t at, const char* what) const {
    RecordError e = input_.error(what);
    e.offset = at;
    e.has_offset = true;
    return e;
  }

  void begin(std::uint64_t at, State parent) {
    state_ = element;
    parent_ = parent;
    start_ = at;
    nest_ = 1;
    in_string_ = false;
    escaped_ = false;
  }

  /// Takes the element's bytes from [p, e); returns where it stopped: at
  /// `e`, or just past the element's end (the state is then the parent's).
  const char* collect(const char* p, const char* e) {
    const char* s = p;
    if (escaped_ && p < e) {
      escaped_ = false;
      ++p;
    }
    while (p < e) {
      if (in_string_) {
        while (p < e && *p != '"' && *p != '\\') ++p;
        if (p == e) break;
        if (*p == '\\') {
          if (e - p >= 2) {
            p += 2;
            continue;
          }
          escaped_ = true;
          ++p;
          break;
        }
        in_string_ = false;
        ++p;
        continue;
      }
      const char c = *p++;
      if (c == '"') {
        in_string_ = true;
      } else if (c == '{' || c == '[') {
        ++nest_;
      } else if ((c == '}' || c == ']') && --nest_ == 0) {
        append(s, p);
        state_ = parent_;
        return p;
      }
    }
    append(s, p);
    return p;
  }

  void append(const char* s, const char* p) {
    std::vector<char>& bytes = batches_.bytes();
    if (bytes.size() - begin_ + static_cast<std::size_t>(p - s) > element_max) {
      too_big_ = true;
      return;
    }
    bytes.insert(bytes.end(), s, p);
  }

  const RecordInput& input_;
  Batches& batches_;
  State state_ = before;
  State parent_ = before;
  std::size_t begin_ = 0;     // of the element being collected, in its batch
  std::uint64_t offset_ = 0;  // of the block being fed
  std::uint64_t start_ = 0;   // of the element being collected
  std::size_t nest_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
  bool too_big_ = false;
};

}  // namespace

std::optional<RecordError> read_json_record(const RecordInput& input, bool gzipped, WorkerPool& pool, RemarkSet& set) {
  std::optional<RecordError> error;
  JsonText text(input, gzipped, error);
  Batches batches(input, pool, set);
  Cutter cutter(input, batches);
  const char* p = nullptr;
  std::size_t n = 0;
  std::uint64_t total = 0;
  // The elements cut before an error come before it in the record: theirs
  // is the first.
  while (text.next(p, n)) {
    if (auto e = cutter.feed(p, n)) {
      if (auto earlier = batches.finish()) return earlier;
      return e;
    }
    total += n;
  }
  if (!error) error = cutter.finish(total);
  if (auto earlier = batches.finish()) return earlier;
  return error;
}

}  // namespace weavasm
