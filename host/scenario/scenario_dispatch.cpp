// The scenario's dispatched driver: its firmware file or volume read, its
// image loaded from its PE32 section, the dispatcher that starts it, and
// what the report says of it.
#include <memory>
#include <utility>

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

pi::Expected<FirmwareDrivers> ReadDispatchInput(DriverContainer From, const std::string &Path,
                                                fwfile::ByteView Input) {
  pi::Expected<FirmwareDrivers> Read = ReadFirmwareDrivers(Input, From);
  if (!Read.Ok()) {
    return pi::Error{Read.Error().Offset, Path + ": " + fwfile::AtOffset(Read.Error())};
  }
  const std::vector<FirmwareDriver> &Drivers = Read->Drivers;
  if (Drivers.empty()) {
    return pi::Error{.Message = Path + ": the volume holds no DXE driver"};
  }
  if (Drivers.size() > 1) {
    return pi::Error{.Message = Path + ": the volume holds " + std::to_string(Drivers.size()) +
                                " DXE drivers (files at " + FileList(Drivers) +
                                "); dxe-sim runs one driver image at a time"};
  }
  return Read;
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
  // Reached just by a value outside the enumerators above; a step numbered 42 would read "step
  // 42".
  return "step " + std::to_string(static_cast<int>(Step));
}

// One image runs at a time, so the input holds one driver (see
// ReadDispatchInput); the dispatcher would start more.
pi::Expected<pi::Done> Scenario::PrepareDispatch() {
  if (!Opts.EfiImage.empty()) {
    return pi::Error{.Message = "a PE image and a firmware file cannot both be run"};
  }
  const FirmwareDrivers &Input = *Opts.Dispatch;
  if (Input.Drivers.size() != 1) {
    return pi::Error{.Message = "one dispatched driver is run at a time, not " +
                                std::to_string(Input.Drivers.size())};
  }
  const FirmwareDriver &Driver = Input.Drivers.front();
  Sim.Pool().KeepBlocksApart();
  pi::Expected<std::unique_ptr<PeImage>> Loaded = PeImage::LoadFromMemory(
      Driver.Image, "the PE32 section of file " + pi::GuidText(Driver.Dispatch.Name), Sim.Mmio());
  if (!Loaded) {
    return Loaded.Error();
  }
  Image = std::move(Loaded).Take();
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
  return pi::Done{};
}

// False when PrepareDispatch made no dispatcher, so a boot without a dispatched driver can call
// this too.
bool Scenario::Dispatch() {
  return Dispatching && Dispatching->Dispatch();
}

// Needs a successful PrepareDispatch first: Opts.Dispatch and Dispatching are dereferenced
// untested. One index addresses the same driver in the dispatcher, in Opts.Dispatch->Drivers and
// in StartedAt.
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
    // The dispatcher is asked for a reason only for a driver that did not start; for a started one
    // Wait keeps its default value.
    if (!Entry.StartedAt) {
      Entry.Wait = Dispatching->Why(Index);
    }
    Out.Drivers.push_back(std::move(Entry));
  }
  return Out;
}

}  // namespace sim
