// The readable form of a dependency expression compiled to its binary form.
//
//   depex   := BEFORE guid | AFTER guid | SOR bool | bool
//   bool    := term { AND term } | term { OR term }
//   term    := NOT term | TRUE | FALSE | name | guid | "(" bool ")"
//
// A name is a protocol of known_protocols.inc; a guid is in registry format,
// with or without braces; "#" starts a comment that runs to the end of the
// line. END is appended. AND and OR bind alike and read left to right, as in
// the PI grammar; since readers of other languages expect AND to bind
// tighter, the two may only be mixed with parentheses.
#pragma once

#include <string>
#include <string_view>

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/read_error.h"

namespace fwfile {

// The bytes, or the first error with the byte offset in Source where it is.
pi::Expected<Bytes> CompileDepex(std::string_view Source);

// "NAME:LINE:COLUMN: rule", the error's offset turned into a position.
std::string SourceMessage(std::string_view Source, std::string_view Name, const pi::Error &Error);

}  // namespace fwfile
