#include "host/image/stop_report.h"

#include <signal.h>

#include <cstdio>

#include "host/pi/value_text.h"

namespace sim {

namespace {

std::string SignalName(int Signal) {
  switch (Signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGTRAP:
      return "SIGTRAP";
    default:
      return "signal " + std::to_string(Signal);
  }
}

// The lower bound is tested first, so the unsigned subtraction cannot wrap. The end is exclusive:
// with a start of 0x10000000 and a length of 0x3000, 0x10002FFF gives 0x2FFF and 0x10003000 gives
// none.
std::optional<uint64_t> RvaOf(uint64_t Address, uintptr_t ImageStart, size_t ImageLength) {
  if (Address < ImageStart || Address - ImageStart >= ImageLength) {
    return std::nullopt;
  }
  return Address - ImageStart;
}

// An empty string stands for an address outside the image as well as for an absent map; Place then
// leaves out the parentheses.
std::string SymbolAt(std::optional<uint64_t> Rva, const LinkMap *Map) {
  return Rva && Map != nullptr ? Map->Describe(*Rva) : "";
}

std::string Place(uint64_t Address, uintptr_t ImageStart, size_t ImageLength, const LinkMap *Map) {
  const std::optional<uint64_t> Rva = RvaOf(Address, ImageStart, ImageLength);
  if (!Rva) {
    return pi::HexNumber(Address) + " outside the image";
  }
  const std::string Symbol = SymbolAt(Rva, Map);
  return "RVA " + pi::HexNumber(*Rva) + (Symbol.empty() ? "" : " (" + Symbol + ")");
}

// A memory fault knows the address that was accessed; other signals do not.
bool HasAccessAddress(int Signal) {
  return Signal == SIGSEGV || Signal == SIGBUS;
}

// %g drops trailing zeros: 5000000 microseconds print as "5 s", 1500000 as "1.5 s".
std::string Seconds(std::chrono::microseconds Time) {
  char Text[32];
  std::snprintf(Text, sizeof(Text), "%g s", static_cast<double>(Time.count()) / 1e6);
  return Text;
}

}  // namespace

std::string DescribeStop(const ImageStop &Stop, uintptr_t ImageStart, size_t ImageLength,
                         const LinkMap *Map) {
  const std::string Where = Place(Stop.Instruction, ImageStart, ImageLength, Map);
  std::string Line;
  if (Stop.What == ImageStop::Cause::Timeout) {
    Line =
        "image did not return within " + Seconds(ImageGuard::TimeLimit()) + ": stopped at " + Where;
  } else {
    Line = "image faulted: " + SignalName(Stop.Signal) + ", " + Where;
    if (HasAccessAddress(Stop.Signal)) {
      Line += ", access address " + pi::HexNumber(Stop.Access);
    }
  }
  return Line + "; the boot is abandoned there, with the pool and firmware state as they were";
}

ImageStopReport ReportStop(const ImageStop &Stop, uintptr_t ImageStart, size_t ImageLength,
                           const LinkMap *Map) {
  ImageStopReport Report;
  Report.Stop = Stop;
  // Signal and Access are consulted for a fault only; after a timeout both report fields keep
  // their empty defaults.
  if (Stop.What == ImageStop::Cause::Fault) {
    Report.SignalName = SignalName(Stop.Signal);
    if (HasAccessAddress(Stop.Signal)) {
      Report.Access = Stop.Access;
    }
  }
  Report.Rva = RvaOf(Stop.Instruction, ImageStart, ImageLength);
  Report.Symbol = SymbolAt(Report.Rva, Map);
  Report.Line = DescribeStop(Stop, ImageStart, ImageLength, Map);
  return Report;
}

}  // namespace sim
