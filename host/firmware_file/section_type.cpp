#include "host/firmware_file/section_type.h"

#include <string_view>

#include "host/pi/value_text.h"

namespace fwfile {

namespace {

enum class SectionKind { Encapsulation, Leaf };

struct SectionTypeRow {
  uint8_t Value;
  std::string_view Name;
  SectionKind Kind;
};

constexpr SectionTypeRow kSectionTypes[] = {
#define SECTION_TYPE(Enumerator, Value, Name, Kind) {Value, Name, SectionKind::Kind},
#include "host/firmware_file/section_types.inc"
};

const SectionTypeRow *FindRow(uint8_t Type) {
  for (const SectionTypeRow &Row : kSectionTypes) {
    if (Row.Value == Type) {
      return &Row;
    }
  }
  return nullptr;
}

}  // namespace

std::string SectionTypeName(uint8_t Type) {
  const SectionTypeRow *Row = FindRow(Type);
  return Row != nullptr ? std::string(Row->Name) : pi::HexNumber(Type);
}

bool IsEncapsulation(uint8_t Type) {
  const SectionTypeRow *Row = FindRow(Type);
  return Row != nullptr && Row->Kind == SectionKind::Encapsulation;
}

}  // namespace fwfile
