// The parser event handler that binds events to the members of a record;
// shared by the readers in this directory. Events follow RapidJSON's SAX
// interface, numbers arrive as RawNumber.
#pragma once

#include <rapidjson/reader.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "json/binding.hpp"

namespace tovran::json::detail {

// Binds parser events to the members of a record. Non-recursive: the
// open arrays and objects are kept on a vector.
class Binder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Binder> {
 public:
  explicit Binder(Target root) : root_(root) {}

  bool tooDeep() const { return tooDeep_; }
  bool typesMatched() const { return typesMatched_; }
  std::string takeError() { return std::move(error_); }

  bool Null() {
    Destination d;
    if (!destination(d)) return true;
    // null empties a list and leaves anything else as it is
    if (d.target.ops->kind == Kind::List) d.target.ops->clear(d.target.object);
    return true;
  }

  bool Bool(bool value) {
    Destination d;
    if (!destination(d)) return true;
    if (d.target.ops->kind == Kind::Boolean) {
      d.target.ops->fromBool(d.target.object, value);
    } else {
      mismatch(d, "boolean");
    }
    return true;
  }

  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    Destination d;
    if (!destination(d)) return true;
    const std::string_view number(str, length);
    const Kind kind = d.target.ops->kind;
    if ((kind != Kind::Integer && kind != Kind::Number) ||
        !d.target.ops->fromText(d.target.object, number)) {
      mismatch(d, "number", number);
    }
    return true;
  }

  bool String(const char* str, rapidjson::SizeType length, bool) {
    Destination d;
    if (!destination(d)) return true;
    const Kind kind = d.target.ops->kind;
    if (kind == Kind::String) {
      d.target.ops->fromText(d.target.object, std::string_view(str, length));
    } else if (kind == Kind::Custom) {
      if (!d.target.ops->fromText(d.target.object, std::string_view(str, length))) {
        mismatch(d, "string", std::string_view(str, length));
      }
    } else {
      mismatch(d, "string");
    }
    return true;
  }

  bool StartObject() { return startContainer(Kind::Record, "object"); }

  bool Key(const char* str, rapidjson::SizeType length, bool) {
    Frame& f = stack_.back();
    if (f.type != Frame::Type::Record) return true;
    if (!f.target.ops->member(f.target.object, std::string_view(str, length), f.pending, f.key,
                              f.hint)) {
      f.pending = Target{};
    }
    return true;
  }

  bool EndObject(rapidjson::SizeType) { return leave(); }

  bool StartArray() { return startContainer(Kind::List, "array"); }

  bool EndArray(rapidjson::SizeType) { return leave(); }

  // Numbers arrive as RawNumber; anything else is not expected.
  bool Default() { return false; }

 private:
  struct Frame {
    enum class Type : unsigned char { Record, List, Skip };
    Type type;
    Target target;          // Record: the record; List: the list
    Target pending;         // Record: the member bound to the last key, if any
    std::string_view key;   // Record: that member's key; List: the list's key
    std::size_t skipDepth;  // Skip: open containers being skipped
    std::size_t hint;       // Record: see TypeOps::member
  };

  enum class Place : unsigned char { TopLevel, Member, Element };

  struct Destination {
    Target target;
    std::string_view key;
    Place place = Place::TopLevel;
  };

  // An object (Kind::Record) or an array (Kind::List) begins.
  bool startContainer(Kind kind, std::string_view jsonType) {
    if (!enter()) return false;
    if (skipNested()) return true;
    Destination d;
    if (!destination(d)) {
      pushSkip();
    } else if (d.target.ops->kind != kind) {
      mismatch(d, jsonType);
      pushSkip();
    } else if (kind == Kind::Record) {
      stack_.push_back(Frame{Frame::Type::Record, d.target, {}, {}, 0, 0});
    } else {
      d.target.ops->clear(d.target.object);  // a repeated key replaces the list
      stack_.push_back(Frame{Frame::Type::List, d.target, {}, d.key, 0, 0});
    }
    return true;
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
        if (f.pending.object == nullptr) return false;
        d = Destination{f.pending, f.key, Place::Member};
        f.pending = Target{};
        return true;
      case Frame::Type::List:
        d = Destination{Target{f.target.ops->append(f.target.object), f.target.ops->element}, f.key,
                        Place::Element};
        return true;
      case Frame::Type::Skip:
        return false;
    }
    return false;
  }

  bool enter() {
    if (++depth_ > kMaxNesting) {
      tooDeep_ = true;
      return false;
    }
    return true;
  }

  // Inside a skipped value, a nested container just deepens the skip.
  bool skipNested() {
    if (stack_.empty() || stack_.back().type != Frame::Type::Skip) return false;
    ++stack_.back().skipDepth;
    return true;
  }

  void pushSkip() { stack_.push_back(Frame{Frame::Type::Skip, {}, {}, {}, 1, 0}); }

  bool leave() {
    --depth_;
    Frame& f = stack_.back();
    if (f.type == Frame::Type::Skip && --f.skipDepth > 0) return true;
    const bool goOn = f.type != Frame::Type::List || f.target.ops->finish == nullptr ||
                      f.target.ops->finish(f.target.object);
    stack_.pop_back();
    return goOn;
  }

  [[gnu::cold, gnu::noinline]] void mismatch(const Destination& d, std::string_view jsonType,
                                             std::string_view value = {}) {
    if (!typesMatched_) return;  // keep the first
    typesMatched_ = false;
    error_ = "cannot unmarshal ";
    error_ += jsonType;
    if (!value.empty()) {
      constexpr std::size_t kShown = 40;
      error_ += jsonType == "string" ? " \"" : " ";
      error_ += text::repairUtf8(value.substr(0, kShown));
      if (value.size() > kShown) error_ += "...";
      if (jsonType == "string") error_ += '"';
    }
    switch (d.place) {
      case Place::TopLevel:
        error_ += " into the top-level value";
        break;
      case Place::Member:
        error_ += " into field \"";
        error_ += d.key;
        error_ += '"';
        break;
      case Place::Element:
        error_ += " into an element of field \"";
        error_ += d.key;
        error_ += '"';
        break;
    }
    error_ += " (expects ";
    error_ += d.target.ops->expects;
    error_ += ')';
  }

  Target root_;
  std::vector<Frame> stack_;
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
  bool typesMatched_ = true;
  std::string error_;
};

// Reads `text`, which has been through prepareText (`rewritten`: it is
// that pass's copy), with RapidJSON into `binder`, and describes the
// outcome as decode reports it.
DecodeResult readExact(std::string_view text, bool rewritten, Binder& binder);

}  // namespace tovran::json::detail
