// The scenario's dispatched driver: its firmware file or volume read, its
// image loaded from its PE32 section, the dispatcher that starts it, and
// what the report says of it.
#include <fstream>
#include <iterator>

#include "host/firmware_file/depex_decompiler.h"
#include "host/image/pe_image.h"
#include "host/pi/value_text.h"
#include "host/scenario/scenario.h"

namespace sim {

namespace {

std::string FileList(const std::vector<FirmwareDriver> &Drivers) {
  std::string Offsets;
  for (const FirmwareDriver &Driver : Drivers) {
    Offsets += (Offsets.empty() ? "" : ", ") + pi::HexNumber(Driver.Offset);
  }
  return Offsets;
}

}  // namespace

std::optional<FirmwareDrivers> ReadDispatchInput(DriverContainer From, const std::string &Path,
                                                 std::string &Error) {
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    Error = "cannot read " + Path;
    return std::nullopt;
  }
  fwfile::Bytes Input((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  fwfile::Expected<FirmwareDrivers> Read = ReadFirmwareDrivers(Input, From);
  if (!Read.Ok()) {
    Error = Path + ": " + Read.Error().Message();
    return std::nullopt;
  }
  const std::vector<FirmwareDriver> &Drivers = Read.Get().Drivers;
  if (Drivers.empty()) {
    Error = Path + ": the volume holds no DXE driver";
    return std::nullopt;
  }
  if (Drivers.size() > 1) {
    Error = Path + ": the volume holds " + std::to_string(Drivers.size()) +
            " DXE drivers (files at " + FileList(Drivers) +
            "); dxe-sim runs one driver image at a time";
    return std::nullopt;
  }
  return std::move(Read).Take();
}

std::string BootStepName(BootStep Step) {
  switch (Step) {
    case BootStep::Prepare:
      return "prepare";
    case BootStep::InstallDeviceList:
      return "install-device-list";
    case BootStep::RunEntry:
      return "entry";
    case BootStep::InstallPcd:
      return "install-pcd";
    case BootStep::InstallAwaited:
      return "install-awaited";
    case BootStep::InstallPciIo:
      return "install-pci-io";
    case BootStep::SignalReadyToBoot:
      return "ready-to-boot";
    case BootStep::SetBoardName:
      return "set-board";
  }
  return "step " + std::to_string(static_cast<int>(Step));
}

// One image runs at a time, so the input holds one driver (see
// ReadDispatchInput); the dispatcher would start more.
bool Scenario::PrepareDispatch(std::string &Error) {
  if (!Opts.EfiImage.empty()) {
    Error = "a PE image and a firmware file cannot both be run";
    return false;
  }
  const FirmwareDrivers &Input = *Opts.Dispatch;
  if (Input.Drivers.size() != 1) {
    Error = "one dispatched driver is run at a time, not " + std::to_string(Input.Drivers.size());
    return false;
  }
  const FirmwareDriver &Driver = Input.Drivers.front();
  Sim.Pool().KeepBlocksApart();
  Image = PeImage::LoadFromMemory(Driver.Image,
                                  "the PE32 section of file " + pi::GuidText(Driver.Dispatch.Name),
                                  Sim.Mmio(), Error);
  if (!Image) {
    return false;
  }
  StartedAt.assign(Input.Drivers.size(), std::nullopt);
  Dispatching = std::make_unique<Dispatcher>(
      std::vector<DispatchedDriver>{Driver.Dispatch}, Input.Apriori,
      [this](const EFI_GUID &Protocol) {
        void *Interface = nullptr;
        return Sim.Protocols().Locate(&Protocol, nullptr, &Interface) == EFI_SUCCESS;
      },
      [this](size_t Index) {
        StartedAt[Index] = CurrentStep;
        RunEntry();
      });
  return true;
}

bool Scenario::Dispatch() {
  return Dispatching && Dispatching->Dispatch();
}

DispatchReport Scenario::ReportDispatch() const {
  DispatchReport Out;
  Out.From = Opts.Dispatch->From;
  for (size_t Index = 0; Index < Dispatching->Size(); Index++) {
    const FirmwareDriver &Driver = Opts.Dispatch->Drivers[Index];
    DispatchedDriverReport Entry;
    Entry.Name = Driver.Dispatch.Name;
    Entry.UserInterface = Driver.UserInterface;
    Entry.Offset = Driver.Offset;
    if (Driver.Dispatch.Depex) {
      Entry.Expression = fwfile::DepexText(*Driver.Dispatch.Depex);
    }
    Entry.StartedAt = StartedAt[Index];
    if (!Entry.StartedAt) {
      Entry.Wait = Dispatching->Why(Index);
    }
    Out.Drivers.push_back(std::move(Entry));
  }
  return Out;
}

}  // namespace sim
