// What fwpack's subcommands share: reading and writing files, and the
// error that ends a run with its message (exit status 1).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/read_error.h"
#include "host/pi/expected.h"

namespace fwpack {

using fwfile::Bytes;

// An input that cannot be used: its message goes to stderr, exit status 1.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole file at Path; InputError when it cannot be read.
std::string ReadText(const std::string &Path);
Bytes ReadBytes(const std::string &Path);

// Creates or replaces the file at Path with Data; InputError when it cannot
// be written.
void WriteBytes(const std::string &Path, const Bytes &Data);

// The value read from the file at Path; InputError naming the path and the
// rule broken when it could not be read.
template <typename Value>
Value Checked(pi::Expected<Value> Read, const std::string &Path) {
  if (!Read.Ok()) {
    throw InputError(Path + ": " + fwfile::AtOffset(Read.Error()));
  }
  return std::move(Read).Take();
}

// What a writer built; InputError with its reason when the input cannot
// make it (a layout too small for the files, a file too large).
Bytes Built(pi::Expected<Bytes> Written);

}  // namespace fwpack
