// What a reader of firmware files returns: the value, or where the input
// broke which rule. Offsets count from the start of the reader's input
// (the volume, the file or the expression handed to it).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace fwfile {

struct ReadError {
  uint64_t Offset = 0;
  std::string Rule;

  // "offset 0x48: <rule>"
  std::string Message() const;
};

template <typename Value>
class Expected {
 public:
  // Implicit, so that a reader returns either its value or its error.
  Expected(Value Result) : State(std::move(Result)) {}
  Expected(ReadError Error) : State(std::move(Error)) {}

  bool Ok() const { return State.index() == 0; }
  const Value &Get() const & { return std::get<0>(State); }
  Value &Get() & { return std::get<0>(State); }
  Value &&Take() && { return std::get<0>(std::move(State)); }
  const ReadError &Error() const { return std::get<1>(State); }

 private:
  std::variant<Value, ReadError> State;
};

}  // namespace fwfile
