// The bytes of a writer that a test expects to succeed: a failed write is a
// failure of the test, which goes on with empty bytes to its next checks.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "host/pi/expected.h"

template <typename Value>
Value Written(pi::Expected<Value> Result) {
  if (!Result.Ok()) {
    ADD_FAILURE() << "the writer failed: " << Result.Error().Message;
    return Value{};
  }
  return std::move(Result).Take();
}
