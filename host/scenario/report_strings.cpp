#include "host/scenario/report_strings.h"

#include "host/pi/value_text.h"
#include "host/scenario/scenario.h"
#include "host/text/text_codec.h"

namespace sim {

namespace {

std::string Escape(char Kind, unsigned Value, size_t Digits) {
  return std::string{'\\', Kind} + pi::HexDigits(Value, Digits);
}

}  // namespace

std::string ReportUtf8(std::u16string_view Text) {
  std::string Out;
  for (;;) {
    pi::Expected<std::string> Part = text::Utf16ToUtf8(Text);
    if (Part.Ok()) {
      return Out + *Part;
    }
    const size_t At = Part.Error().Offset;
    Out += *text::Utf16ToUtf8(Text.substr(0, At));
    Out += Escape('u', Text[At], 4);
    Text.remove_prefix(At + 1);
  }
}

std::string ReportUtf8(std::string_view Text) {
  std::string Out;
  for (;;) {
    pi::Expected<std::u16string> Part = text::Utf8ToUtf16(Text);
    if (Part.Ok()) {
      return Out + std::string(Text);
    }
    const size_t At = Part.Error().Offset;
    Out += Text.substr(0, At);
    // U+0000 is valid UTF-8, only no part of a CHAR16 string: the one
    // refusal that starts at a zero byte.
    if (Text[At] == '\0') {
      Out += '\0';
    } else {
      Out += Escape('x', static_cast<unsigned char>(Text[At]), 2);
    }
    Text.remove_prefix(At + 1);
  }
}

std::string EntryRecordHex(const std::array<uint8_t, sizeof(DeviceListEntry)> &Record,
                           std::string_view Separator) {
  constexpr size_t kPointerFirst = offsetof(DeviceListEntry, DevicePath);
  constexpr size_t kPointerEnd = offsetof(DeviceListEntry, Zero);
  bool PointerNull = true;
  for (size_t Index = kPointerFirst; Index < kPointerEnd; Index++) {
    PointerNull = PointerNull && Record[Index] == 0;
  }
  std::string Out;
  for (size_t Index = 0; Index < Record.size(); Index++) {
    const bool Hidden = !PointerNull && Index >= kPointerFirst && Index < kPointerEnd;
    Out += (Index == 0 ? "" : std::string(Separator)) +
           (Hidden ? std::string("PP") : pi::HexDigits(Record[Index], 2));
  }
  return Out;
}

GcdCallArguments GcdCallArgumentsOf(const GcdCallRecord &Call) {
  GcdCallArguments Given;
  switch (Call.Called) {
    case Service::AddMemorySpace:
      Given.Length = Call.Length;
      Given.Type = GcdMemoryTypeName(Call.Type);
      // Value holds capabilities in this record, but attributes in that of
      // SetMemorySpaceAttributes.
      Given.Capabilities = Call.Value;
      break;
    case Service::AddIoSpace:
      Given.Length = Call.Length;
      Given.Type = GcdIoTypeName(Call.Type);
      break;
    case Service::AllocateMemorySpace:
    case Service::AllocateIoSpace:
      Given.Length = Call.Length;
      Given.Type = Call.Called == Service::AllocateMemorySpace ? GcdMemoryTypeName(Call.Type)
                                                               : GcdIoTypeName(Call.Type);
      Given.AllocateType = GcdAllocateTypeName(Call.AllocateType);
      Given.Alignment = Call.Alignment;
      break;
    case Service::SetMemorySpaceAttributes:
      Given.Length = Call.Length;
      Given.Attributes = Call.Value;
      break;
    default:  // a descriptor read takes the address alone
      break;
  }
  return Given;
}

std::string GcdAllocateTypeName(uint32_t AllocateType) {
  static const char *const Names[] = {"AnySearchBottomUp", "MaxAddressSearchBottomUp", "Address",
                                      "AnySearchTopDown", "MaxAddressSearchTopDown"};
  // The value is the index, so the order of Names matters: 2 gives Address, and 5, past the end,
  // gives AllocateType5.
  return AllocateType < sizeof(Names) / sizeof(Names[0])
             ? Names[AllocateType]
             : "AllocateType" + std::to_string(AllocateType);
}

std::string GcdMemoryTypeName(uint32_t Type) {
  static const char *const Names[] = {"NonExistent",    "Reserved",   "SystemMemory",
                                      "MemoryMappedIo", "Persistent", "MoreReliable",
                                      "Unaccepted"};
  return Type < sizeof(Names) / sizeof(Names[0]) ? Names[Type] : "Type" + std::to_string(Type);
}

std::string GcdIoTypeName(uint32_t Type) {
  static const char *const Names[] = {"NonExistent", "Reserved", "Io"};
  return Type < sizeof(Names) / sizeof(Names[0]) ? Names[Type] : "Type" + std::to_string(Type);
}

}  // namespace sim
