// File types (rows in file_types.inc) and their names.
#pragma once

#include <cstdint>
#include <string>

namespace fwfile {

enum class FileType : uint8_t {
#define FILE_TYPE(Enumerator, Value, Name, HasSections) Enumerator = (Value),
#include "host/firmware_file/file_types.inc"
};

// "DRIVER" for a defined type, "0xC5" for any other byte.
std::string FileTypeName(uint8_t Type);

// Whether the file's data is a section stream. The OEM, debug and other
// FFS types are not defined here, so their data is kept as it is.
bool FileHasSections(uint8_t Type);

}  // namespace fwfile
