// Section types (rows in section_types.inc) and their names.
#pragma once

#include <cstdint>
#include <string>

namespace fwfile {

enum class SectionType : uint8_t {
#define SECTION_TYPE(Enumerator, Value, Name, Kind) Enumerator = (Value),
#include "host/firmware_file/section_types.inc"
};

// "PE32" for a defined type, "0xC5" for any other byte.
std::string SectionTypeName(uint8_t Type);

// COMPRESSION, GUID_DEFINED and DISPOSABLE hold a section stream.
bool IsEncapsulation(uint8_t Type);

}  // namespace fwfile
