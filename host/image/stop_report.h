// The line that tells how a guarded call into an image was stopped: the
// signal or the overrun time, where (the RVA of the instruction, with its
// symbol when the linker map names one, or the address outside the image),
// the address a memory fault accessed, and that the boot was abandoned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/image/image_guard.h"
#include "host/image/link_map.h"

namespace sim {

// Such as "image faulted: SIGSEGV, RVA 0x12BE (DriverEntry+0x2), access
// address 0xFFFFFFFFFFFFFFF8; the boot is abandoned there, with the pool and
// firmware state as they were" or "image did not return within 5 s: stopped
// at RVA 0x12BC (DriverEntry); ...". Map may be null.
std::string DescribeStop(const ImageStop &Stop, uintptr_t ImageStart, size_t ImageLength,
                         const LinkMap *Map);

// The same stop in parts, for a report that shows them one by one.
struct ImageStopReport {
  ImageStop Stop;
  std::string SignalName;          // "SIGSEGV", ...; empty for a timeout
  std::optional<uint64_t> Rva;     // of the instruction; none outside the image
  std::string Symbol;              // "DriverEntry+0x2"; empty when the map names none
  std::optional<uint64_t> Access;  // the address accessed: SIGSEGV and SIGBUS only
  std::string Line;                // DescribeStop's
};

ImageStopReport ReportStop(const ImageStop &Stop, uintptr_t ImageStart, size_t ImageLength,
                           const LinkMap *Map);

}  // namespace sim
