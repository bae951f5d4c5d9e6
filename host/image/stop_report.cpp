#include "host/image/stop_report.h"

#include <signal.h>

#include <cstdio>

namespace sim {

namespace {

std::string Hex(uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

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

std::string Place(uint64_t Address, uintptr_t ImageStart, size_t ImageLength, const LinkMap *Map) {
  if (Address < ImageStart || Address - ImageStart >= ImageLength) {
    return Hex(Address) + " outside the image";
  }
  const uint64_t Rva = Address - ImageStart;
  const std::string Symbol = Map != nullptr ? Map->Describe(Rva) : "";
  return "RVA " + Hex(Rva) + (Symbol.empty() ? "" : " (" + Symbol + ")");
}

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
    if (Stop.Signal == SIGSEGV || Stop.Signal == SIGBUS) {
      Line += ", access address " + Hex(Stop.Access);
    }
  }
  return Line + "; the boot is abandoned there, with the pool and firmware state as they were";
}

}  // namespace sim
