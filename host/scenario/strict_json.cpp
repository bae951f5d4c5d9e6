#include "host/scenario/strict_json.h"

#include <algorithm>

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

pi::Expected<Json> ParseJsonText(std::string_view Text) {
  try {
    return Json::parse(Text);
  } catch (const Json::parse_error &Error) {
    return pi::Error{Error.byte,
                     "not JSON: byte " + std::to_string(Error.byte) + ": " + Error.what()};
  }
}

}  // namespace sim
