#include "host/scenario/scenario.h"

#include <cstring>
#include <memory>
#include <utility>

#include "driver/board_setup.h"
#include "driver/driver_entry.h"
#include "driver/driver_state.h"
#include "driver/mmio_windows.h"
#include "host/image/pe_image.h"
#include "host/scenario/driver_reset.h"
#include "support/unaligned.h"

namespace sim {

namespace {

// A device path read out of the pool block that holds it, never past the
// block's end: none when the block does not hold a whole path.
std::optional<std::vector<uint8_t>> PathFromPool(const SimPool &Pool, const void *Path) {
  // Ownership is checked before the first read, because the pointer comes from the driver and may
  // lead anywhere.
  if (Path == nullptr || !Pool.Owns(Path)) {
    return std::nullopt;
  }
  const auto *Bytes = static_cast<const uint8_t *>(Path);
  const size_t Size = Pool.BlockSize(Path);
  size_t Offset = 0;
  // Each node starts with four bytes: type, subtype and a 16-bit length that counts these four
  // too. The loop condition keeps the header inside the block.
  while (Offset + 4 <= Size) {
    size_t Length = ReadUnaligned16(&Bytes[Offset + 2]);
    // A length of 0 would keep the loop on the same node for ever, and one past the block would
    // read foreign memory.
    if (Length < 4 || Offset + Length > Size) {
      return std::nullopt;
    }
    // Type 0x7F with subtype 0xFF ends the whole path. The copy includes this node and leaves out
    // the rest of the block: a lone end node 7F FF 04 00 in a 16-byte block gives 4 bytes.
    bool End = Bytes[Offset] == 0x7F && Bytes[Offset + 1] == 0xFF;
    Offset += Length;
    if (End) {
      return std::vector<uint8_t>(Bytes, Bytes + Offset);
    }
  }
  return std::nullopt;
}

DeviceListReport ReadDeviceList(const DeviceListConsumer &Consumer, const SimPool &Pool,
                                MisuseLog &Errors) {
  DeviceListReport Report;
  Report.Written = Consumer.Written();
  Report.OtherBytesIntact = Consumer.OtherBytesIntact();
  Report.ListWrittenFirst =
      Consumer.FirstWriteOffset() == std::optional<size_t>(offsetof(DeviceListProtocol, List));
  if (!Report.Written) {
    return Report;
  }
  const DeviceListProtocol *Protocol = Consumer.Interface();
  Report.Count = Protocol->Count;
  Report.ListNull = Protocol->List == nullptr;
  if (Report.ListNull) {
    return Report;
  }
  if (!Pool.Owns(Protocol->List) ||
      // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
      Pool.BlockSize(Protocol->List) < Report.Count * sizeof(DeviceListEntry *)) {
    Errors.Record(RuleOwner::Platform,
                  "the device list array is not a pool block of Count pointers");
    return Report;
  }
  std::vector<DeviceEntryReport> Entries;
  for (size_t Index = 0; Index < Report.Count; Index++) {
    const DeviceListEntry *Entry = Protocol->List[Index];
    if (!Pool.Owns(Entry) || Pool.BlockSize(Entry) < sizeof(DeviceListEntry)) {
      Errors.Record(RuleOwner::Platform, "a device list entry is not a 24-byte pool block");
      return Report;
    }
    DeviceEntryReport Decoded{Entry->Attributes, Entry->Zero, std::nullopt, {}};
    std::memcpy(Decoded.Record.data(), Entry, sizeof(DeviceListEntry));
    if (Entry->DevicePath != nullptr) {
      Decoded.DevicePath = PathFromPool(Pool, Entry->DevicePath);
      if (!Decoded.DevicePath) {
        Errors.Record(RuleOwner::Platform,
                      "a device list entry's path is not a whole path in a pool block");
      }
    }
    Entries.push_back(std::move(Decoded));
  }
  Report.Entries = std::move(Entries);
  return Report;
}

}  // namespace

std::vector<uint8_t> ScenarioOptions::SetupWithUsb(const std::array<uint8_t, 4> &Flags) {
  std::vector<uint8_t> Setup(kSetupDataSize, 0);
  std::memcpy(Setup.data() + kSetupUsbPortOffset, Flags.data(), Flags.size());
  return Setup;
}

Scenario::Scenario(ScenarioOptions Options) : Opts(std::move(Options)) {
  Sim.Sequence().SetWatcher([this] { NoticeWrites(); });
}

void Scenario::NoticeWrites() {
  for (const std::unique_ptr<DeviceListConsumer> &Consumer : Consumers) {
    Consumer->NoticeWrites(Sim.Sequence());
  }
}

Scenario::~Scenario() {
  // The watch handlers go before the image and its trap, in reverse order of
  // installation.
  Consumers.clear();
  Image.reset();
}

// The windows go into the map before any other range, each at its own
// addresses: nothing there refuses them, and no status is kept.
void Scenario::PrepareWindows() {
  const WindowRanges Windows = WindowsAsRanges(Opts.Windows);
  for (const GcdSpaceSpec &Range : Windows.GcdMemory) {
    const char *Failed = nullptr;
    PrepareRange(Sim.GcdMemory(), Range, Failed);
  }
  for (const AllocationFaultSpec &Fault : Windows.AllocationFaults) {
    Sim.FailMemoryAllocationAt(Fault.Base, Fault.Status);
  }
}

EFI_STATUS Scenario::PrepareRange(GcdMap &Map, const GcdSpaceSpec &Range, const char *&Failed) {
  EFI_STATUS Status = EFI_SUCCESS;
  if (Range.Type != 0) {
    Status = Map.Add(Range.Type, Range.Base, Range.Length, Range.Capabilities);
    if (EFI_ERROR(Status)) {
      Failed = "adding the range";
      return Status;
    }
  }
  if (Range.Attributes) {
    Status = Map.SetAttributes(Range.Base, Range.Length, *Range.Attributes);
    if (EFI_ERROR(Status)) {
      Failed = "setting its attributes";
      return Status;
    }
  }
  if (Range.Owner != GcdOwner::None) {
    uint64_t Base = Range.Base;
    EFI_HANDLE Owner = Range.Owner == GcdOwner::Driver ? Sim.DriverImageHandle() : OtherImageHandle;
    Status =
        Map.Allocate(EfiGcdAllocateAddress, Range.Type, 0, Range.Length, &Base, Owner, nullptr);
    if (EFI_ERROR(Status)) {
      Failed = "allocating it to its owner";
      return Status;
    }
  }
  return EFI_SUCCESS;
}

pi::Expected<pi::Done> Scenario::PrepareGcd(GcdMap &Map, const std::vector<GcdSpaceSpec> &Ranges,
                                            const char *Name) {
  for (size_t Index = 0; Index < Ranges.size(); Index++) {
    const char *Failed = nullptr;
    const EFI_STATUS Status = PrepareRange(Map, Ranges[Index], Failed);
    if (EFI_ERROR(Status)) {
      return pi::Error{.Message = "the platform's " + std::string(Name) + "[" +
                                  std::to_string(Index) + "]: " + Failed + " fails with " +
                                  StatusName(Status)};
    }
  }
  return pi::Done{};
}

pi::Expected<pi::Done> Scenario::PreparePlatform() {
  if (pi::Expected<pi::Done> Memory = PrepareGcd(Sim.GcdMemory(), Opts.GcdMemory, "gcd_memory");
      !Memory) {
    return Memory;
  }
  if (pi::Expected<pi::Done> Io = PrepareGcd(Sim.GcdIo(), Opts.GcdIo, "gcd_io"); !Io) {
    return Io;
  }
  for (const AllocationFaultSpec &Fault : Opts.AllocationFaults) {
    Sim.FailMemoryAllocationAt(Fault.Base, Fault.Status);
  }
  if (Opts.ConfigurationTables) {
    std::vector<EFI_CONFIGURATION_TABLE> Entries;
    for (const ConfigTableSpec &Entry : *Opts.ConfigurationTables) {
      void *Table = nullptr;
      if (Entry.Table == ConfigTableKind::DxeServices) {
        Table = Sim.DxeServices();
      } else if (Entry.Table == ConfigTableKind::Other) {
        Table = OtherConfigurationTable;
      }
      Entries.push_back({Entry.Vendor, Table});
    }
    Sim.SetConfigurationTables(std::move(Entries));
  }
  for (const VariableSpec &Variable : Opts.Variables) {
    Sim.SetVariable(Variable.Name, Variable.Vendor, Variable.Attributes, Variable.Data);
  }
  for (const PcdPointerSpec &Pointer : Opts.PcdPointers) {
    Sim.SetPcdPointer(Pointer.Token, Pointer.Value);
  }
  return pi::Done{};
}

pi::Expected<pi::Done> Scenario::Prepare() {
  Sim.Activate();
  ResetLinkedDriver();
  OtherImageHandle = Sim.NewHandle();
  if (Opts.Setup) {
    Sim.SetVariable(u"Setup", gSetupVariableGuid, 0x7, *Opts.Setup);
  }
  // The variable services (and every other) work from here on.
  Sim.InstallArchProtocols(Opts.WithheldArchProtocols);
  Sim.SetBoardName(Opts.Board);
  if (Opts.Pcd && !Opts.PcdLate) {
    Sim.InstallPcdProtocol();
  }
  if (Opts.StatusCode) {
    Sim.InstallStatusCodeProtocol();
  }
  if (!Opts.DxeServices) {
    Sim.RemoveDxeServicesTable();
  }
  PrepareWindows();
  if (pi::Expected<pi::Done> Platform = PreparePlatform(); !Platform) {
    return Platform;
  }
  for (const FaultSpec &Fault : Opts.Faults) {
    Sim.FailCall(Fault.Called, Fault.N, Fault.Status);
  }
  if (Opts.Dispatch) {
    return PrepareDispatch();
  }
  if (!Opts.EfiImage.empty()) {
    Sim.Pool().KeepBlocksApart();
    pi::Expected<std::unique_ptr<PeImage>> Loaded = PeImage::Load(Opts.EfiImage, Sim.Mmio());
    if (!Loaded) {
      return Loaded.Error();
    }
    Image = std::move(Loaded).Take();
  }
  return pi::Done{};
}

EFI_STATUS Scenario::RunEntry() {
  if (BeforeEntry && !Image) {
    BeforeEntry();
  }
  if (Image) {
    Sim.SetDriverCallGuard(
        [this](const std::function<void()> &Call) { return Image->RunGuarded(Call); });
  }
  const uint64_t Seq = Sim.Sequence().Next();
  const EFI_TPL CalledAt = Sim.CurrentTpl();
  EntryStatus = Image ? Image->RunEntryPoint(Sim.DriverImageHandle(), Sim.SystemTable())
                      : DriverEntry(Sim.DriverImageHandle(), Sim.SystemTable());
  Sim.ReturnFromDriver(DriverFunctionName(DriverFunction::DriverEntry), CalledAt);
  EntryRan = true;
  RecordCall(DriverFunction::DriverEntry, EntryStatus, Seq);
  TakeImageStop();
  // The dispatcher unloads an image whose entry point fails.
  if (EFI_ERROR(EntryStatus)) {
    Sim.MarkDriverUnloaded();
  }
  return EntryStatus;
}

EFI_STATUS Scenario::ReserveMmioWindows() {
  if (Image) {
    return EFI_UNSUPPORTED;
  }
  const uint64_t Seq = Sim.Sequence().Next();
  const EFI_TPL CalledAt = Sim.CurrentTpl();
  const EFI_STATUS Status = ::ReserveMmioWindows(Sim.DriverImageHandle());
  Sim.ReturnFromDriver(DriverFunctionName(DriverFunction::ReserveMmioWindows), CalledAt);
  RecordCall(DriverFunction::ReserveMmioWindows, Status, Seq);
  return Status;
}

void Scenario::RecordCall(DriverFunction Function, EFI_STATUS Status, uint64_t Seq) {
  DriverCalls.push_back({Function, Status, Seq});
  NoticeWrites();
}

// The first stop is the one that tells: the boot is abandoned there.
void Scenario::TakeImageStop() {
  // Taken even when Stop is already set, so a later stop is removed and dropped instead of
  // lingering.
  std::optional<ImageStopReport> Taken = PeImage::TakeStop();
  if (Taken && !Stop) {
    Stop = std::move(Taken);
  }
}

DeviceListConsumer &Scenario::InstallDeviceList() {
  Consumers.push_back(std::make_unique<DeviceListConsumer>());
  DeviceListConsumer &Consumer = *Consumers.back();
  Consumer.Watch();
  Sim.InstallProtocol(gDeviceListProtocolGuid, Consumer.Interface());
  NoticeWrites();
  return Consumer;
}

void Scenario::InstallPciIo() {
  Sim.InstallProtocol(gEfiPciIoProtocolGuid, PciIoInterface);
  NoticeWrites();
}

void Scenario::InstallAwaited() {
  Sim.InstallProtocol(gAwaitedProtocolGuid, AwaitedInterface);
  NoticeWrites();
}

void Scenario::SignalReadyToBoot() {
  Sim.SignalEventGroup(gEfiEventReadyToBootGuid);
  NoticeWrites();
}

// The order of the tests is the order of boot. The default options give InstallDeviceList,
// RunEntry, InstallPciIo, InstallAwaited, SignalReadyToBoot.
std::vector<TimelineStep> ShorthandTimeline(const ScenarioOptions &Opts) {
  std::vector<TimelineStep> Order;
  auto Add = [&](BootStep Step) { Order.push_back({Step, {}}); };
  if (Opts.DeviceList == InstallTime::Before) {
    Add(BootStep::InstallDeviceList);
  }
  Add(BootStep::RunEntry);
  if (Opts.Pcd && Opts.PcdLate) {
    Add(BootStep::InstallPcd);
  }
  if (Opts.DeviceList == InstallTime::After) {
    Add(BootStep::InstallDeviceList);
  }
  if (Opts.Awaited == InstallTime::Before) {
    Add(BootStep::InstallAwaited);
  }
  if (Opts.PciIo) {
    Add(BootStep::InstallPciIo);
  }
  // Does not depend on PciIo: without that step, Before and After give the same order.
  if (Opts.Awaited == InstallTime::After) {
    Add(BootStep::InstallAwaited);
  }
  if (Opts.ReadyToBoot) {
    Add(BootStep::SignalReadyToBoot);
  }
  return Order;
}

std::vector<TimelineStep> Scenario::Timeline() const {
  // Given steps replace the shorthand ones as a whole. Prepare still looks at PcdLate, so with it
  // set the PCD protocol appears only if the steps contain InstallPcd.
  return Opts.Steps ? *Opts.Steps : ShorthandTimeline(Opts);
}

std::vector<BootStep> Scenario::BootOrder() const {
  std::vector<BootStep> Order;
  for (const TimelineStep &Step : Timeline()) {
    Order.push_back(Step.Step);
  }
  return Order;
}

void Scenario::RunStep(const TimelineStep &Next) {
  const BootStep Step = Next.Step;
  CurrentStep = Step;
  Steps.push_back({Sim.Sequence().Next(), Step});
  switch (Step) {
    case BootStep::Prepare:
      break;  // Prepare can fail: Run calls it by itself
    case BootStep::InstallDeviceList:
      InstallDeviceList();
      break;
    case BootStep::RunEntry:
      if (Dispatching) {
        DispatchBegun = true;
      } else {
        RunEntry();
      }
      break;
    case BootStep::InstallPcd:
      Sim.InstallPcdProtocol();
      break;
    case BootStep::InstallAwaited:
      InstallAwaited();
      break;
    case BootStep::InstallPciIo:
      InstallPciIo();
      break;
    case BootStep::SignalReadyToBoot:
      SignalReadyToBoot();
      break;
    case BootStep::SetBoardName:
      Sim.SetBoardName(Next.Board);
      break;
  }
  // Whatever the step installed may let a waiting driver start.
  if (DispatchBegun) {
    Dispatch();
  }
  TakeImageStop();
  NoticeWrites();
}

pi::Expected<pi::Done> Scenario::Run() {
  if (pi::Expected<pi::Done> Prepared = Prepare(); !Prepared) {
    return Prepared;
  }
  if (AfterStep) {
    AfterStep(BootStep::Prepare);
  }
  for (const TimelineStep &Step : Timeline()) {
    RunStep(Step);
    if (AfterStep) {
      AfterStep(Step.Step);
    }
  }
  return pi::Done{};
}

ScenarioReport Scenario::Report() const {
  ScenarioReport Out;
  if (Opts.Pcd) {
    Out.Board = Opts.Board;
  }
  Out.EntryRan = EntryRan;
  Out.EntryStatus = EntryStatus;
  Out.StatusCodes = Sim.StatusCodes();
  const SimFirmware &Firmware = Sim;
  for (const GcdEntry &Entry : Firmware.GcdMemory().Overlapping(kReportFirst, kReportLast)) {
    GcdOwner Owner = Entry.Image == nullptr                   ? GcdOwner::None
                     : Entry.Image == Sim.DriverImageHandle() ? GcdOwner::Driver
                                                              : GcdOwner::Other;
    Out.GcdMemory.push_back(
        {Entry.Base, Entry.Length, Entry.Type, Entry.Attributes, Entry.Capabilities, Owner});
  }
  Out.Mmio = Firmware.Mmio().Trace();
  Out.IndirectRegisters = Firmware.Mmio().IndirectRegisters();
  MisuseLog Errors;
  for (size_t Index = 0; Index < Firmware.Errors().size(); Index++) {
    Errors.Record(Firmware.ErrorOwners()[Index], Firmware.Errors()[Index]);
  }
  if (!Consumers.empty()) {
    Out.DeviceList = ReadDeviceList(*Consumers.front(), Firmware.Pool(), Errors);
    if (Out.DeviceList->Written) {
      Out.HandedOver = HandedOverBlocks(*Consumers.front()->Interface(), Firmware.Pool());
    }
  }
  for (const FaultSpec &Fault : Opts.Faults) {
    Out.Faults.push_back({Fault, Firmware.Plan().Calls(Fault.Called)});
  }
  Out.OpenEvents = Sim.OpenDriverEvents();
  Out.Events = ReportEvents(Sim, Image.get());
  Out.CallsIntoUnloadedImage = Sim.CallsIntoUnloadedDriver();
  Out.LiveBlocks = Firmware.Pool().LiveBlocks();
  Out.LiveBytes = Firmware.Pool().LiveBytes();
  for (size_t Index = 0; Index < Firmware.Pool().Errors().size(); Index++) {
    Errors.Record(Firmware.Pool().ErrorOwners()[Index], Firmware.Pool().Errors()[Index]);
  }
  Out.Errors = Errors.Messages();
  Out.ErrorOwners = Errors.Owners();
  if (Dispatching) {
    Out.Dispatch = ReportDispatch();
  }
  Out.DriverCalls = DriverCalls;
  Out.GcdCalls = Firmware.GcdCalls();
  Out.VariableCalls = Firmware.VariableCalls();
  Out.Stop = Stop;
  Out.ServiceCalls = Firmware.ServiceCalls();
  Out.MmioSeqs = Firmware.Mmio().TraceSeqs();
  for (size_t Index = 0; Index < Consumers.size(); Index++) {
    for (const DeviceListWrite &Write : Consumers[Index]->Writes()) {
      Out.DeviceListWrites.push_back({Index, Write});
    }
  }
  Out.Steps = Steps;
  return Out;
}

}  // namespace sim
