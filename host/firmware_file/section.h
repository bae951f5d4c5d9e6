// A section stream read into sections (PI volume 3, "Firmware File
// Sections"), with encapsulation sections opened: the GUID-defined LZMA
// section decompressed, uncompressed COMPRESSION, DISPOSABLE and GUID-defined
// sections whose processing is optional read as they are.
#pragma once

#include <string>
#include <vector>

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/read_error.h"
#include "host/firmware_file/read_limits.h"
#include "host/firmware_file/section_type.h"
#include "uefi/guid.h"

namespace fwfile {

struct Section {
  uint8_t Type = 0;
  // Of the header, from the start of the reader's input; for the sections
  // of a decompressed stream, from the start of the decompressed bytes.
  uint64_t Offset = 0;
  uint32_t Size = 0;          // header included
  uint32_t HeaderSize = 0;    // everything before Data
  Bytes Data;                 // contents; for an encapsulation, its stream as stored
  EFI_GUID DefinitionGuid{};  // GUID_DEFINED only
  uint16_t GuidAttributes = 0;
  // Encapsulations: whether the stream was read (not for EFI standard
  // compression or a GUID that needs an extractor this reader lacks), and
  // its sections.
  bool Opened = false;
  std::vector<Section> Children;
};

// The sections of Stream; Base is the stream's own offset in the input, so
// that offsets and errors count from the start of the input. Decompressed
// carries the bytes decompressed so far across the calls for one input,
// which Limits.MaxDecompressed bounds.
pi::Expected<std::vector<Section>> ReadSectionStream(ByteView Stream, uint64_t Base,
                                                     const ReadLimits &Limits,
                                                     uint64_t &Decompressed);
pi::Expected<std::vector<Section>> ReadSectionStream(ByteView Stream, uint64_t Base,
                                                     const ReadLimits &Limits = {});

// Depth first, opened encapsulations included; null when there is none.
const Section *FindSection(const std::vector<Section> &Sections, SectionType Type);

// The text of a USER_INTERFACE section, or the version text of a VERSION
// section, without its terminating NUL (the reader has checked it).
std::u16string SectionText(const Section &Text);
uint16_t VersionBuildNumber(const Section &Version);

}  // namespace fwfile
