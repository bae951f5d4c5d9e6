#include "conversion_cases.h"

namespace bench {

namespace {

uint16_t NodeLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return static_cast<uint16_t>(Node->Length[0] | (Node->Length[1] << 8));
}

}  // namespace

std::string CaseName(const NodeCase &Case) {
  // Matched by address: a copy of this case would get its whole text as name, since that text has
  // no parenthesis.
  if (&Case == &kFilePathCase) {
    return "FilePath";
  }
  std::string Name;
  for (const char16_t *Walk = Case.Text; *Walk != u'(' && *Walk != 0; Walk++) {
    Name += static_cast<char>(*Walk);
  }
  return Name;
}

bool BuildsItsNode(const NodeCase &Case, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node != nullptr && Node->Type == Case.Type && Node->SubType == Case.SubType &&
         NodeLength(Node) == Case.Length;
}

uint64_t WalkedPathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) {
    return 0;
  }
  const auto *Bytes = reinterpret_cast<const uint8_t *>(Path);
  uint64_t Offset = 0;
  for (;;) {
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes + Offset);
    uint16_t Length = NodeLength(Node);
    // A length of zero would keep the walk in place forever; the 0 returned matches no PathSize of
    // one or more nodes.
    if (Length < 4) {
      return 0;
    }
    Offset += Length;
    if (Node->Type == 0x7F && Node->SubType == 0xFF) {
      return Offset;
    }
  }
}

std::u16string PathText(int64_t NodeCount) {
  std::u16string Text = u"PciRoot(0x0)";
  for (int64_t Index = 1; Index < NodeCount; Index++) {
    Text += u"/Pci(0x1,0x0)";
  }
  return Text;
}

namespace {

std::u16string Repeated(std::u16string_view Piece, char16_t Separator, int64_t Count) {
  std::u16string Text;
  for (int64_t Index = 0; Index < Count; Index++) {
    if (Index != 0) {
      Text += Separator;
    }
    Text += Piece;
  }
  return Text;
}

}  // namespace

std::u16string FilePathText(int64_t Count) {
  return Repeated(kFilePathCase.Text, u'/', Count);
}

std::u16string InstancesText(int64_t Count) {
  return Repeated(u"PciRoot(0x0)/Pci(0x1,0x0)", u',', Count);
}

}  // namespace bench
