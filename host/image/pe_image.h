// Loads the built PE32+ driver image into this process and runs it against
// the simulated firmware. While an image is loaded, the page at 0xF0000000
// (the PCI Express configuration window) is inaccessible, and every 32-bit
// access the image makes to it is trapped and forwarded to the MMIO bus.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/hardware/sim_mmio_bus.h"
#include "host/image/stop_report.h"
#include "host/pi/expected.h"
#include "uefi/base_types.h"
#include "uefi/system_table.h"

namespace sim {

class PeImage {
 public:
  // Maps the image, applies its base relocations and sets section
  // protections. An error with a readable reason for a file that is not a
  // well-formed PE32+ x86-64 EFI boot service driver; its offset is 0, as
  // the reason names the header, section or address at fault itself.
  static pi::Expected<std::unique_ptr<PeImage>> Load(const std::string &Path, SimMmioBus &Bus);
  // The same for an image already read into memory; Name prefixes errors,
  // and the linker map beside a file of that name (Name with the extension
  // .map) names the places of a report.
  static pi::Expected<std::unique_ptr<PeImage>> LoadFromMemory(const std::vector<uint8_t> &File,
                                                               const std::string &Name,
                                                               SimMmioBus &Bus);

  virtual ~PeImage() = default;

  // Calls the image's entry point (EFIAPI) with the given handle and table,
  // under the image guard (image_guard.h). When the image faults or runs past
  // its time, the call returns EFI_ABORTED, as an entry point that failed,
  // and the report of the stop is kept for TakeStop.
  virtual EFI_STATUS RunEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) = 0;

  // Runs Call, which enters the image's code (an event notification of the
  // image, say), under the same guard: false when it was stopped, with the
  // report kept for TakeStop.
  virtual bool RunGuarded(const std::function<void()> &Call) = 0;

  // The report of the last call into an image that was stopped (see
  // stop_report.h: its parts and its line), once; none when no call was
  // stopped since the last take. A caller that does not hold the image, such
  // as the scenario that reports the boot, learns of a stop here.
  static std::optional<ImageStopReport> TakeStop();

  // Where the image was mapped, and the mapping's length (SizeOfImage
  // rounded up to whole pages). Address RVA of the image is Base() + RVA.
  virtual const uint8_t *Base() const = 0;
  virtual size_t Size() const = 0;
  // The linker map beside the image (its name with the extension .map),
  // which may not exist.
  virtual const std::string &LinkMapPath() const = 0;
};

}  // namespace sim
