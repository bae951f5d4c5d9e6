// The outcome of reading bytes that may not be what they claim to be: a
// value, or the byte offset where the input stopped making sense and why.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace devpath {

struct DecodeError {
  // Bytes from the start of the input that the caller handed over.
  size_t Offset = 0;
  // A sentence that names the offset, ready to be shown as it is.
  std::string Message;
};

template <typename Value>
class Result {
 public:
  Result(Value Good) : State(std::in_place_index<0>, std::move(Good)) {}
  Result(DecodeError Bad) : State(std::in_place_index<1>, std::move(Bad)) {}

  bool Ok() const { return State.index() == 0; }
  explicit operator bool() const { return Ok(); }

  const Value &operator*() const { return std::get<0>(State); }
  Value &operator*() { return std::get<0>(State); }
  const Value *operator->() const { return &std::get<0>(State); }
  Value *operator->() { return &std::get<0>(State); }

  const DecodeError &Error() const { return std::get<1>(State); }

 private:
  std::variant<Value, DecodeError> State;
};

}  // namespace devpath
