// The one way a host reader fails: it returns its value, or the place in
// its input where the input stopped making sense and why. Readers of bytes
// (device paths, load options, firmware files) and of text (UTF-8, hex,
// scenario files) all return this; only the tools turn it into a message
// and an exit status.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace pi {

struct Error {
  // Where the input stopped making sense, counted from the start of what
  // the reader was handed, in its units (bytes, or characters of a text).
  uint64_t Offset = 0;
  // The reason, as the reader words it.
  std::string Message;

  bool operator==(const Error &) const = default;
};

// The value of a step that succeeds without one: pi::Expected<pi::Done>.
struct Done {
  bool operator==(const Done &) const = default;
};

template <typename Value>
class Expected {
 public:
  // Implicit, so that a reader returns either its value or its error.
  Expected(Value Good) : State(std::in_place_index<0>, std::move(Good)) {}
  Expected(pi::Error Bad) : State(std::in_place_index<1>, std::move(Bad)) {}

  bool Ok() const { return State.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // Only when Ok().
  const Value &operator*() const & { return std::get<0>(State); }
  Value &operator*() & { return std::get<0>(State); }
  const Value *operator->() const { return &std::get<0>(State); }
  Value *operator->() { return &std::get<0>(State); }
  Value &&Take() && { return std::get<0>(std::move(State)); }

  // Only when not Ok().
  const pi::Error &Error() const { return std::get<1>(State); }

 private:
  std::variant<Value, pi::Error> State;
};

}  // namespace pi
