// Strict reading of a JSON document: every value has the type it must have
// and every object only the keys it may have. A violation is thrown as a
// JsonInputError whose message begins with the JSON path of the value
// ("$.platform.gcd_memory[2].owner: ..."): the one exception of the reader,
// which lets a reader of nested values check each value where it reads it;
// the reader of a whole document catches it and returns it as its error.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/pi/expected.h"

namespace sim {

using Json = nlohmann::ordered_json;

class JsonInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value and where it is.
class JsonAt {
 public:
  JsonAt(const Json &Value, std::string Path) : Held(&Value), Where(std::move(Path)) {}

  const Json &Value() const { return *Held; }
  const std::string &Path() const { return Where; }
  [[noreturn]] void Fail(const std::string &Why) const;

  // An object whose keys are all among Allowed.
  JsonAt Object(std::initializer_list<std::string_view> Allowed) const;
  bool Has(std::string_view Key) const;
  JsonAt operator[](std::string_view Key) const;  // the key must be there
  std::vector<JsonAt> Array() const;

  std::string String() const;
  bool Bool() const;
  // A JSON number, or a string holding a decimal or 0x-hexadecimal number,
  // no larger than Max.
  uint64_t Unsigned(uint64_t Max = UINT64_MAX) const;
  bool IsNull() const { return Held->is_null(); }

 private:
  const Json *Held;
  std::string Where;
};

// Bounds on a document: its size, and how deep arrays and objects nest in
// it. Far more than a scenario needs; they keep a hostile file from filling
// memory or the stack of the readers that walk it.
constexpr size_t kMaxJsonBytes = 8u << 20;
constexpr size_t kMaxJsonNesting = 64;

// Text to a document; a syntax error is an error at its byte offset. A
// document larger than kMaxJsonBytes, or nesting deeper than
// kMaxJsonNesting, a key that appears twice in one object and a number
// beyond the range of a double are errors too, the last three naming the
// JSON path of the value.
pi::Expected<Json> ParseJsonText(std::string_view Text);

}  // namespace sim
