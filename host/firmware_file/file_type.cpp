#include "host/firmware_file/file_type.h"

#include <string_view>

#include "host/pi/value_text.h"

namespace fwfile {

namespace {

struct FileTypeRow {
  uint8_t Value;
  std::string_view Name;
  bool HasSections;
};

constexpr FileTypeRow kFileTypes[] = {
#define FILE_TYPE(Enumerator, Value, Name, HasSections) {Value, Name, HasSections},
#include "host/firmware_file/file_types.inc"
};

const FileTypeRow *FindRow(uint8_t Type) {
  for (const FileTypeRow &Row : kFileTypes) {
    if (Row.Value == Type) {
      return &Row;
    }
  }
  return nullptr;
}

}  // namespace

std::string FileTypeName(uint8_t Type) {
  const FileTypeRow *Row = FindRow(Type);
  return Row != nullptr ? std::string(Row->Name) : pi::HexNumber(Type);
}

bool FileHasSections(uint8_t Type) {
  const FileTypeRow *Row = FindRow(Type);
  return Row != nullptr && Row->HasSections;
}

}  // namespace fwfile
