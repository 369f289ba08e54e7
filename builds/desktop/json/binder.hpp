// Binds the reader's events (values, keys, the starts and ends of objects
// and arrays, in document order) to the members of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/fields.hpp"

namespace tovran::json::detail {

// Non-recursive: the open arrays and objects that bind somewhere are kept
// on a vector; a run of nested containers that binds nowhere is one frame.
class Binder {
 public:
  explicit Binder(Target root, Roads roads = Roads::Shortcuts)
      : root_(root), plain_(roads == Roads::Plain) {}

  bool typesMatched() const { return typesMatched_; }
  std::string takeError() { return std::move(error_); }

  void null() {
    Destination d;
    if (!destination(d)) return;
    // null empties a list and leaves anything else as it is
    if (d.target.ops->kind == Kind::List) d.target.ops->clear(d.target.object);
    valueDone();
  }

  void boolean(bool value) {
    Destination d;
    if (!destination(d)) return;
    if (d.target.ops->kind == Kind::Boolean) {
      *static_cast<bool*>(d.target.object) = value;
    } else {
      mismatch(d, "boolean");
    }
    valueDone();
  }

  // A number as written: valid JSON number syntax.
  [[gnu::always_inline]] void number(std::string_view text) {
    if (topType_ == Frame::Type::Record && pendingKind_ == Kind::Integer) {
      // The usual case, an integer member of a record, straight to it.
      if (parseInt64(text, *static_cast<std::int64_t*>(pending_.object))) {
        forgetPending();
        return;
      }
    }
    numberElsewhere(text);
  }

  // A number written as the decimal digits of `value`, without a sign.
  [[gnu::always_inline]] void integer(std::string_view text, std::int64_t value) {
    if (topType_ == Frame::Type::Record && pendingKind_ == Kind::Integer) {
      *static_cast<std::int64_t*>(pending_.object) = value;
      forgetPending();
      return;
    }
    numberElsewhere(text);
  }

  // A string's decoded text.
  [[gnu::always_inline]] void string(std::string_view text) {
    if (topType_ == Frame::Type::Record) {
      // The usual case, a string member of a record, straight to it.
      if (pendingKind_ == Kind::String) {
        auto& member = *static_cast<std::string*>(pending_.object);
        forgetPending();
        member.clear();
        member.append(text);
        return;
      }
      if (pending_.object == nullptr) return;
    }
    stringElsewhere(text);
  }

  // A string's decoded text, in a buffer of the reader's: a long text is
  // moved into a string member (the buffer then holds the member's old
  // storage) rather than copied.
  [[gnu::always_inline]] void string(std::string& text) {
    if (text.size() < kMoveFrom) {
      string(std::string_view(text));
    } else {
      longStringElsewhere(text);
    }
  }

  [[gnu::always_inline]] void startObject() {
    if (topType_ == Frame::Type::List) {
      // The usual case, a record as an element of a list.
      const Frame& list = stack_.back();
      const TypeOps* const element = list.target.ops->element;
      if (element->kind == Kind::Record && list.fields != nullptr) {
        void* const record = list.target.ops->append(list.target.object);
        push(Frame{Frame::Type::Record, Target{record, element}, list.fields, {}, 0, 0});
        return;
      }
    }
    startContainer(Kind::Record, "object");
  }

  // At `p`, just past a key's opening quote in [p, end): when the key is
  // the one the innermost record expects next, written as its field's key
  // is (which holds no byte a string writes otherwise), binds it as key()
  // would and returns where its closing quote is; else nullptr.
  [[gnu::always_inline]] const char* expectedKeyAt(const char* p, const char* end) {
    if (topType_ != Frame::Type::Record) return nullptr;
    Frame& f = stack_.back();
    const FieldTable* const t = f.fields;
    if (t == nullptr || !t->plainKeys || f.hint >= t->count) return nullptr;
    const std::string_view expected = t->keys[f.hint];
    const std::size_t n = expected.size();
    if (static_cast<std::size_t>(end - p) <= n || p[n] != '"' ||
        !sameKey(expected, std::string_view(p, n))) {
      return nullptr;
    }
    bindExpected(f, *t);
    return p + n;
  }

  [[gnu::always_inline]] void key(std::string_view text) {
    if (topType_ != Frame::Type::Record) return;
    Frame& f = stack_.back();
    if (const FieldTable* t = f.fields;
        t != nullptr && f.hint < t->count && sameKey(t->keys[f.hint], text)) {
      // The key that mostly comes next: what member() would find, in line.
      bindExpected(f, *t);
      return;
    }
    keySearched(f, text);
  }

  void endObject() { leave(); }

  void startArray() { startContainer(Kind::List, "array"); }

  void endArray() { leave(); }

 private:
  struct Frame {
    // None: no frame at all (only as topType_).
    enum class Type : unsigned char { Record, List, Skip, None };
    Type type;
    Target target;  // Record: the record; List: the list
    // Record: its fields as data, if it has them; List: its elements'.
    const FieldTable* fields;
    std::string_view key;   // List: the list's key
    std::size_t skipDepth;  // Skip: open containers being skipped
    std::size_t hint;       // Record: see TypeOps::member
  };

  enum class Place : unsigned char { TopLevel, Member, Element };

  struct Destination {
    Target target;
    std::string_view key;
    Place place = Place::TopLevel;
  };

  [[gnu::noinline]] void numberElsewhere(std::string_view text) {
    Destination d;
    if (!destination(d)) return;
    bool fits = false;
    switch (d.target.ops->kind) {
      case Kind::Integer:
        fits = parseInt64(text, *static_cast<std::int64_t*>(d.target.object));
        break;
      case Kind::Number:
        fits = parseDouble(text, *static_cast<double*>(d.target.object));
        break;
      default:
        break;
    }
    if (!fits) mismatch(d, "number", text);
    valueDone();
  }

  [[gnu::noinline]] void stringElsewhere(std::string_view text) {
    Destination d;
    if (!destination(d)) return;
    if (d.target.ops->kind == Kind::String) {
      // Into the member's own storage: an element's strings keep theirs.
      auto& member = *static_cast<std::string*>(d.target.object);
      member.clear();
      member.append(text);
    } else {
      customString(d, text);
    }
    valueDone();
  }

  [[gnu::noinline]] void longStringElsewhere(std::string& text) {
    Destination d;
    if (!destination(d)) return;
    if (d.target.ops->kind == Kind::String) {
      static_cast<std::string*>(d.target.object)->swap(text);
    } else {
      customString(d, text);
    }
    valueDone();
  }

  // Binds the member of the field at the hint of the record `f`, whose
  // fields are `t`, as member() would, and moves the hint past it.
  [[gnu::always_inline]] void bindExpected(Frame& f, const FieldTable& t) {
    pending_ = Target{static_cast<char*>(f.target.object) + t.offsets[f.hint], t.ops[f.hint]};
    pendingKey_ = t.keys[f.hint];
    pendingKind_ = pending_.ops->kind;
    ++f.hint;
  }

  // A key that is not the one expected next, or of a record without its
  // fields as data.
  [[gnu::noinline]] void keySearched(Frame& f, std::string_view text) {
    if (f.target.ops->member(f.target.object, text, pending_, pendingKey_, f.hint)) {
      pendingKind_ = plain_ ? kNoKind : pending_.ops->kind;
    } else {
      forgetPending();
    }
  }

  // An object (Kind::Record) or an array (Kind::List) begins.
  void startContainer(Kind kind, std::string_view jsonType) {
    if (!stack_.empty() && stack_.back().type == Frame::Type::Skip) {
      ++stack_.back().skipDepth;  // inside a skipped value
      return;
    }
    Destination d;
    if (!destination(d)) {
      pushSkip();
    } else if (d.target.ops->kind != kind) {
      mismatch(d, jsonType);
      pushSkip();
    } else if (kind == Kind::Record) {
      push(Frame{Frame::Type::Record, d.target, fieldsOf(*d.target.ops), {}, 0, 0});
    } else {
      d.target.ops->clear(d.target.object);  // a repeated key replaces the list
      push(Frame{Frame::Type::List, d.target, fieldsOf(*d.target.ops->element), d.key, 0, 0});
    }
  }

  // Where the next value goes; false when it is skipped.
  bool destination(Destination& d) {
    if (stack_.empty()) {
      d = Destination{root_, {}, Place::TopLevel};
      return true;
    }
    Frame& f = stack_.back();
    switch (f.type) {
      case Frame::Type::Record:
        if (pending_.object == nullptr) return false;
        d = Destination{pending_, pendingKey_, Place::Member};
        forgetPending();
        return true;
      case Frame::Type::List:
        d = Destination{Target{f.target.ops->append(f.target.object), f.target.ops->element}, f.key,
                        Place::Element};
        return true;
      case Frame::Type::Skip:
      case Frame::Type::None:
        return false;
    }
    return false;
  }

  void pushSkip() { push(Frame{Frame::Type::Skip, {}, nullptr, {}, 1, 0}); }

  void push(const Frame& f) {
    stack_.push_back(f);
    topType_ = f.type;
  }

  void leave() {
    Frame& f = stack_.back();
    if (f.type == Frame::Type::Skip && --f.skipDepth > 0) return;
    stack_.pop_back();
    topType_ = stack_.empty() ? Frame::Type::None : stack_.back().type;
    valueDone();
  }

  // The fields of a record of type `ops` as data, when its keys are
  // matched in line.
  const FieldTable* fieldsOf(const TypeOps& ops) const {
    return ops.fieldTable != nullptr && !plain_ ? ops.fieldTable() : nullptr;
  }

  // The member bound to the last key has had its value (or there is none).
  void forgetPending() {
    pending_ = Target{};
    pendingKind_ = kNoKind;
  }

  // A value has been read whole: an element of a list that wants to know.
  void valueDone() {
    if (stack_.empty()) return;
    const Frame& f = stack_.back();
    if (f.type == Frame::Type::List && f.target.ops->elementDone != nullptr) {
      f.target.ops->elementDone(f.target.object);
    }
  }

  // Texts from this length on are moved rather than copied.
  static constexpr std::size_t kMoveFrom = 4096;

  void customString(const Destination& d, std::string_view text) {
    if (d.target.ops->kind != Kind::Custom) {
      mismatch(d, "string");
    } else if (!d.target.ops->fromText(d.target.object, text)) {
      mismatch(d, "string", text);
    }
  }

  [[gnu::cold, gnu::noinline]] void mismatch(const Destination& d, std::string_view jsonType,
                                             std::string_view value = {});

  // No member is pending: a kind no member has.
  static constexpr Kind kNoKind = static_cast<Kind>(0xFF);

  Target root_;
  bool plain_;  // Roads::Plain: no shortcut is taken
  std::vector<Frame> stack_;
  Frame::Type topType_ = Frame::Type::None;  // the type of stack_.back()
  // In the innermost frame, when it is a record: the member bound to the
  // last key, if any, its kind and the field's key. A value of it, or a
  // container begun there, takes it; an inner record has its own.
  Target pending_;
  Kind pendingKind_ = kNoKind;
  std::string_view pendingKey_;
  bool typesMatched_ = true;
  std::string error_;
};

}  // namespace tovran::json::detail
