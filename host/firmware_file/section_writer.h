// Sections built from their contents, and section streams built from
// sections. A writer gives an error for contents that no section header
// can describe.
#pragma once

#include <span>
#include <string_view>

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/section_type.h"
#include "host/pi/expected.h"

namespace fwfile {

// Header and contents; the 8-byte header when the size needs it.
pi::Expected<Bytes> LeafSection(SectionType Type, ByteView Contents);

// The name as UTF-16 with its NUL.
pi::Expected<Bytes> UserInterfaceSection(std::u16string_view Name);

pi::Expected<Bytes> VersionSection(uint16_t BuildNumber, std::u16string_view Version);

// A GUID-defined section whose data is Stream (itself a section stream)
// compressed in the LZMA "alone" form; processing is required to read it.
pi::Expected<Bytes> LzmaGuidedSection(ByteView Stream);

// The sections one after another, each starting at a multiple of 4 from
// the stream's start, zero bytes between them.
Bytes SectionStream(std::span<const Bytes> Sections);

}  // namespace fwfile
