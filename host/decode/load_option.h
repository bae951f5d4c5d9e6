// Boot and driver load options: the EFI_LOAD_OPTION record that the
// Boot#### and Driver#### variables hold (UEFI 2.x "Load Options"):
//
//   offset 0  UINT32  Attributes
//   offset 4  UINT16  FilePathListLength   bytes of FilePathList
//   offset 6  CHAR16  Description[]        ended by a zero character
//   then      FilePathList                 one or more device paths, each
//                                          ended by its end-of-path node
//   then      UINT8   OptionalData[]       the rest of the variable
//
// and the file form that Linux's efivarfs gives a variable: the 4-byte
// variable attributes, then the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/pi/expected.h"

namespace devpath {

// Load option attributes.
constexpr uint32_t LOAD_OPTION_ACTIVE = 0x00000001;
constexpr uint32_t LOAD_OPTION_FORCE_RECONNECT = 0x00000002;
constexpr uint32_t LOAD_OPTION_HIDDEN = 0x00000008;
constexpr uint32_t LOAD_OPTION_CATEGORY = 0x00001F00;
constexpr uint32_t LOAD_OPTION_CATEGORY_BOOT = 0x00000000;
constexpr uint32_t LOAD_OPTION_CATEGORY_APP = 0x00000100;

// Variable attributes, as the efivarfs prefix holds them.
constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 0x00000001;
constexpr uint32_t EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x00000002;
constexpr uint32_t EFI_VARIABLE_RUNTIME_ACCESS = 0x00000004;
constexpr uint32_t EFI_VARIABLE_HARDWARE_ERROR_RECORD = 0x00000008;
constexpr uint32_t EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS = 0x00000010;
constexpr uint32_t EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x00000020;
constexpr uint32_t EFI_VARIABLE_APPEND_WRITE = 0x00000040;
constexpr uint32_t EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS = 0x00000080;

// What Boot#### and Driver#### variables carry.
constexpr uint32_t kLoadOptionVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

struct LoadOption {
  uint32_t Attributes = LOAD_OPTION_ACTIVE;
  // Without its terminating zero.
  std::u16string Description;
  // One or more device paths one after another, each with its end node.
  std::vector<uint8_t> FilePathList;
  std::vector<uint8_t> OptionalData;
};

// The record's bytes; with EfivarfsAttributes, behind that 4-byte prefix.
// An error for a description holding a zero character, or a file path list
// that is empty, longer than 65535 bytes or not made of well-formed paths.
pi::Expected<std::vector<uint8_t>> EncodeLoadOption(
    const LoadOption &Option, std::optional<uint32_t> EfivarfsAttributes = std::nullopt);

struct ReadLoadOption {
  // The efivarfs prefix, when read.
  std::optional<uint32_t> VariableAttributes;
  LoadOption Option;
  // Where the file path list and each path in it start in the input.
  size_t FilePathListOffset = 0;
  std::vector<size_t> PathOffsets;
};

// Efivarfs: the input starts with the 4-byte attribute prefix. Errors, each
// naming its offset in the input: a truncated prefix or header, a
// description without its terminating zero, a file path list length of 0
// or past the end, a list that does not hold whole well-formed paths.
pi::Expected<ReadLoadOption> ReadLoadOptionBytes(std::span<const uint8_t> Bytes, bool Efivarfs);

// A load option for people: everything as text.
struct LoadOptionText {
  std::optional<uint32_t> VariableAttributes;
  // NON_VOLATILE, BOOTSERVICE_ACCESS, ...; unknown bits as 0x........
  std::vector<std::string> VariableAttributeNames;
  uint32_t Attributes = 0;
  // ACTIVE, FORCE_RECONNECT, HIDDEN, then CATEGORY_BOOT, CATEGORY_APP or
  // CATEGORY 0x...., then unknown bits as 0x........
  std::vector<std::string> AttributeNames;
  // UTF-8; a lone surrogate becomes U+FFFD.
  std::string Description;
  // For each path of the list, the text of each of its instances.
  std::vector<std::vector<std::string>> Paths;
  // Uppercase digit pairs, no separators; empty for no data.
  std::string OptionalDataHex;
  // The data as text when it is UTF-16 text: whole characters with no
  // control character, no lone surrogate and no zero but one at the end,
  // and not 8-bit text (bytes that are all printable ASCII).
  std::optional<std::string> OptionalDataText;
};

pi::Expected<LoadOptionText> DecodeLoadOption(std::span<const uint8_t> Bytes, bool Efivarfs);

// One line per item, for a report:
//   variable attributes: 0x00000007 NON_VOLATILE BOOTSERVICE_ACCESS RUNTIME_ACCESS
//   attributes: 0x00000001 ACTIVE CATEGORY_BOOT
//   description: Linux
//   path 1: HD(...)/\EFI\linux.efi          (", instance 2" and so on after
//                                             the first of several)
//   optional data: 710075006900650074000000
//   optional data as text: quiet
std::vector<std::string> LoadOptionLines(const LoadOptionText &Option);

}  // namespace devpath
