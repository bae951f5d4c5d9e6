#include "host/scenario/strict_json.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "host/pi/value_text.h"

namespace sim {

namespace {

const char *TypeName(const Json &Value) {
  return Value.type_name();
}

}  // namespace

void JsonAt::Fail(const std::string &Why) const {
  throw JsonInputError(Where + ": " + Why);
}

// Stops at the first unlisted key in document order. A missing key is not noticed here but when
// operator[] asks for it.
JsonAt JsonAt::Object(std::initializer_list<std::string_view> Allowed) const {
  if (!Held->is_object()) {
    Fail(std::string("expected an object, not ") + TypeName(*Held));
  }
  for (const auto &[Key, Value] : Held->items()) {
    if (std::find(Allowed.begin(), Allowed.end(), Key) == Allowed.end()) {
      std::string Known;
      for (std::string_view Name : Allowed) {
        Known += (Known.empty() ? "" : ", ") + std::string(Name);
      }
      Fail("unknown key \"" + Key + "\"; known: " + Known);
    }
  }
  return *this;
}

bool JsonAt::Has(std::string_view Key) const {
  return Held->is_object() && Held->contains(Key);
}

JsonAt JsonAt::operator[](std::string_view Key) const {
  if (!Has(Key)) {
    Fail("the key \"" + std::string(Key) + "\" is missing");
  }
  return {Held->at(std::string(Key)), Where + "." + std::string(Key)};
}

std::vector<JsonAt> JsonAt::Array() const {
  if (!Held->is_array()) {
    Fail(std::string("expected an array, not ") + TypeName(*Held));
  }
  std::vector<JsonAt> Items;
  for (size_t Index = 0; Index < Held->size(); Index++) {
    Items.emplace_back((*Held)[Index], Where + "[" + std::to_string(Index) + "]");
  }
  return Items;
}

std::string JsonAt::String() const {
  if (!Held->is_string()) {
    Fail(std::string("expected a string, not ") + TypeName(*Held));
  }
  return Held->get<std::string>();
}

bool JsonAt::Bool() const {
  if (!Held->is_boolean()) {
    Fail(std::string("expected true or false, not ") + TypeName(*Held));
  }
  return Held->get<bool>();
}

uint64_t JsonAt::Unsigned(uint64_t Max) const {
  uint64_t Value = 0;
  if (Held->is_number_unsigned()) {
    Value = Held->get<uint64_t>();
  } else if (Held->is_string()) {
    // Any 64-bit number here, so that a value above Max gets the message
    // below.
    const pi::Expected<uint64_t> Parsed = pi::ParseNumber(Held->get<std::string>());
    if (!Parsed) {
      Fail("\"" + Held->get<std::string>() + "\" is not a decimal or 0x-hexadecimal number");
    }
    Value = *Parsed;
  } else {
    Fail(std::string("expected an unsigned number, not ") + TypeName(*Held));
  }
  if (Value > Max) {
    Fail(std::to_string(Value) + " is larger than " + std::to_string(Max));
  }
  return Value;
}

namespace {

// Builds the document as nlohmann's own reader does, but refuses what that
// reader lets through: a key repeated in an object (where the last would
// silently win), nesting past kMaxJsonNesting, and it names the JSON path of
// a number too large for a double.
class DocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return Value(nullptr); }
  bool boolean(bool Given) { return Value(Given); }
  bool number_integer(number_integer_t Given) { return Value(Given); }
  bool number_unsigned(number_unsigned_t Given) { return Value(Given); }
  bool number_float(number_float_t Given, const string_t & /*Text*/) { return Value(Given); }
  bool string(string_t &Given) { return Value(std::move(Given)); }
  bool binary(binary_t &Given) { return Value(std::move(Given)); }

  bool start_object(std::size_t /*Elements*/) { return Open(Json::object()); }
  bool start_array(std::size_t /*Elements*/) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(string_t &Given) {
    Frame &Top = Frames.back();
    if (!Top.Keys.insert(Given).second) {
      Top.Key = std::move(Given);
      return Fail(Path() +
                  ": the key appears a second time in its object; each key may "
                  "appear once");
    }
    Top.Key = std::move(Given);
    return true;
  }

  bool parse_error(std::size_t Position, const std::string &Token, const Json::exception &Error) {
    if (dynamic_cast<const Json::out_of_range *>(&Error) != nullptr) {
      return Fail(Path() + ": the number " + Token + " is beyond the range of a double");
    }
    Failure =
        pi::Error{Position, "not JSON: byte " + std::to_string(Position) + ": " + Error.what()};
    return false;
  }

  pi::Expected<Json> Take() {
    if (Failure) {
      return *Failure;
    }
    return std::move(Root);
  }

 private:
  struct Frame {
    Json *Container;
    std::string Key;  // an object's last key
    std::unordered_set<std::string> Keys;
  };

  // Where the next value goes: its JSON path.
  std::string Path() const {
    std::string Result = "$";
    for (size_t Level = 0; Level < Frames.size(); Level++) {
      const Frame &Each = Frames[Level];
      if (Each.Container->is_object()) {
        Result += "." + Each.Key;
      } else {
        // An open array holds the open container below it as its last
        // element; the innermost one gets its next element.
        const size_t Next = Each.Container->size();
        Result += "[" + std::to_string(Level + 1 < Frames.size() ? Next - 1 : Next) + "]";
      }
    }
    return Result;
  }

  // The new value in its place: the root, the next element, or the value
  // of the last key. Only the last value of each open container is ever
  // open, so the pointers held to the open ones stay valid.
  Json *Place(Json Given) {
    if (Frames.empty()) {
      Root = std::move(Given);
      return &Root;
    }
    Frame &Top = Frames.back();
    if (Top.Container->is_array()) {
      Top.Container->get_ref<Json::array_t &>().push_back(std::move(Given));
      return &Top.Container->get_ref<Json::array_t &>().back();
    }
    // The key is new (see key()), so it is appended without the ordered
    // map's search through every key before it.
    Json::object_t &Object = Top.Container->get_ref<Json::object_t &>();
    Object.emplace_back(Top.Key, std::move(Given));
    return &Object.back().second;
  }

  bool Value(Json Given) {
    Place(std::move(Given));
    return true;
  }

  bool Open(Json Empty) {
    if (Frames.size() == kMaxJsonNesting) {
      return Fail(Path() + ": arrays and objects nest deeper than " +
                  std::to_string(kMaxJsonNesting) + " levels");
    }
    Json *Opened = Place(std::move(Empty));
    Frames.push_back({Opened, {}, {}});
    return true;
  }

  bool Close() {
    Frames.pop_back();
    return true;
  }

  bool Fail(std::string Why) {
    Failure = pi::Error{.Message = std::move(Why)};
    return false;
  }

  Json Root;
  std::vector<Frame> Frames;
  std::optional<pi::Error> Failure;
};

}  // namespace

pi::Expected<Json> ParseJsonText(std::string_view Text) {
  if (Text.size() > kMaxJsonBytes) {
    return pi::Error{kMaxJsonBytes, "the document has " + std::to_string(Text.size()) +
                                        " bytes, more than the limit of " +
                                        std::to_string(kMaxJsonBytes)};
  }
  DocumentBuilder Builder;
  Json::sax_parse(Text, &Builder);
  return Builder.Take();
}

}  // namespace sim
