// What fwpack's subcommands share: reading and writing files, and the
// error that ends a run with its message (exit status 1).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/read_error.h"
#include "host/firmware_file/read_limits.h"
#include "host/pi/expected.h"
#include "tools/common/file_io.h"

namespace fwpack {

using fwfile::Bytes;

// The most each input may hold (listed in --help).
inline constexpr tool::InputLimit kSourceLimit{"a dependency expression source", 1u << 20};
inline constexpr tool::InputLimit kImageLimit{"a driver image", 64u << 20};
inline constexpr tool::InputLimit kFirmwareLimit{"a volume, firmware file or expression",
                                                 fwfile::kMaxVolumeBytes};

// An input that cannot be used: its message goes to stderr, exit status 1.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole file at Path ("-": standard input); InputError naming it and
// the reason when it cannot be read or is larger than Limit.
std::string ReadText(const std::string &Path, const tool::InputLimit &Limit);
Bytes ReadBytes(const std::string &Path, const tool::InputLimit &Limit);

// Creates or replaces the file at Path with Data; InputError with the
// reason when it cannot be written.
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
