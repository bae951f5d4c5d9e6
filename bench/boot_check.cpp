#include "boot_check.h"

#include <cstdint>
#include <vector>

namespace bench {

namespace {

// PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3): the ACPI root bridge node (HID
// PNP0A03 compressed, UID 0), two PCI nodes (function before device) and
// the end node.
const std::vector<uint8_t> kQuenlarDevicePath = {
    0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01,
    0x06, 0x00, 0x01, 0x08, 0x01, 0x01, 0x06, 0x00, 0x03, 0x00, 0x7F, 0xFF, 0x04, 0x00,
};

}  // namespace

std::string CheckQuenlarBoot(const sim::Scenario &Boot) {
  sim::ScenarioReport Report = Boot.Report();
  if (!Report.EntryRan || Report.EntryStatus != EFI_SUCCESS) {
    return "the entry point did not succeed: " + sim::StatusName(Report.EntryStatus);
  }
  if (!Report.Errors.empty()) {
    return "the firmware saw misuse: " + Report.Errors.front();
  }
  if (!Report.DeviceList || !Report.DeviceList->Entries ||
      Report.DeviceList->Entries->size() != 1) {
    return "the device list does not hold exactly one entry";
  }
  const sim::DeviceEntryReport &Entry = Report.DeviceList->Entries->front();
  if (Entry.Attributes != 0x40 || Entry.DevicePath != kQuenlarDevicePath) {
    return "the device list entry is not the board's device";
  }
  return {};
}

}  // namespace bench
