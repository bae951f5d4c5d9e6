// One boot of the driver in the simulated DXE firmware: options, firmware
// set-up, the entry point (linked driver or built PE image), the rest of
// boot as the firmware would drive it, and the report of every effect.
// Shared by dxe-sim and the scenario tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/firmware/sim_firmware.h"
#include "host/image/stop_report.h"
#include "host/pi/expected.h"
#include "host/scenario/device_list_consumer.h"
#include "host/scenario/dispatcher.h"
#include "host/scenario/event_report.h"
#include "host/scenario/firmware_drivers.h"
#include "host/scenario/status_name.h"

namespace sim {

class PeImage;

enum class InstallTime { Before, After, Never };

// State of one southbridge window in the GCD memory map before boot.
enum class WindowState { Absent, Mmio, Reserved, Owned, AllocFails };

constexpr size_t kScenarioWindows = 12;

struct FaultSpec {
  Service Called;
  uint64_t N;
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
};

// The steps of a boot. Prepare comes first; the timeline gives the others.
// With a dispatched driver, RunEntry is the first call of the dispatcher,
// and every later step ends with another.
enum class BootStep {
  Prepare,
  InstallDeviceList,
  RunEntry,
  InstallPcd,
  InstallAwaited,
  InstallPciIo,
  SignalReadyToBoot,
  SetBoardName,
};

// One step of the timeline; Board is the new board name of SetBoardName.
struct TimelineStep {
  BootStep Step;
  std::u16string Board;
  bool operator==(const TimelineStep &) const = default;
};

enum class GcdOwner { None, Driver, Other };

// A range that a GCD map holds before boot: added with its type and
// capabilities (a non-existent range is not added), then given its
// attributes, then allocated to its owner.
struct GcdSpaceSpec {
  uint32_t Type = 0;
  uint64_t Base = 0;
  uint64_t Length = 0;
  uint64_t Capabilities = 0;
  std::optional<uint64_t> Attributes;
  GcdOwner Owner = GcdOwner::None;
};

// Every AllocateMemorySpace call asking for Base fails with Status.
struct AllocationFaultSpec {
  uint64_t Base;
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
};

struct VariableSpec {
  std::u16string Name;
  EFI_GUID Vendor;
  uint32_t Attributes;
  std::vector<uint8_t> Data;
};

// What a configuration table entry points to.
enum class ConfigTableKind { DxeServices, Null, Other };

struct ConfigTableSpec {
  EFI_GUID Vendor;
  ConfigTableKind Table;
};

struct PcdPointerSpec {
  UINTN Token;
  std::vector<uint8_t> Value;
};

struct ScenarioOptions {
  std::u16string Board = u"Quenlar";
  bool Pcd = true;
  // Installed after the entry step rather than while the firmware is
  // prepared: a driver started without it takes the board for an unknown one.
  bool PcdLate = false;
  // The raw Setup variable; none when absent.
  std::optional<std::vector<uint8_t>> Setup = SetupWithUsb({1, 1, 1, 1});
  InstallTime DeviceList = InstallTime::Before;
  InstallTime Awaited = InstallTime::After;  // relative to the PCI I/O installation
  bool PciIo = true;
  bool ReadyToBoot = true;
  bool DxeServices = true;
  bool StatusCode = true;
  // The architectural protocols that the firmware's services rest on are
  // installed as it is prepared, but for these.
  std::vector<EFI_GUID> WithheldArchProtocols;
  std::array<WindowState, kScenarioWindows> Windows{};
  std::vector<FaultSpec> Faults;
  // The platform as a scenario file describes it, prepared after the
  // shorthands above: the GCD ranges in order, then the configuration table
  // (the firmware's own when none), the variables besides Setup and the PCD
  // pointer values besides the board name.
  std::vector<GcdSpaceSpec> GcdMemory;
  std::vector<GcdSpaceSpec> GcdIo;
  std::vector<AllocationFaultSpec> AllocationFaults;
  std::optional<std::vector<ConfigTableSpec>> ConfigurationTables;
  std::vector<VariableSpec> Variables;
  std::vector<PcdPointerSpec> PcdPointers;
  // The timeline after Prepare, entry step included; none: the one that the
  // shorthands (DeviceList, Awaited, PciIo, ReadyToBoot, PcdLate) give.
  std::optional<std::vector<TimelineStep>> Steps;
  std::string EfiImage;  // run this PE image instead of the linked driver
  // Or dispatch the driver of this firmware file or volume: the dispatcher
  // starts its PE32 image once its dependency expression holds.
  std::optional<FirmwareDrivers> Dispatch;

  // A 432-byte Setup image, zero but for the USB port flags at 70 to 73.
  static std::vector<uint8_t> SetupWithUsb(const std::array<uint8_t, 4> &Flags);
};

// The firmware file or volume read from Path, for ScenarioOptions::Dispatch:
// an error naming the path (and the offset and rule broken) when it is
// damaged or holds other than one DXE driver (one image runs at a time).
pi::Expected<FirmwareDrivers> ReadDispatchInput(DriverContainer From, const std::string &Path,
                                                fwfile::ByteView Input);

// "entry", "install-pcd", ...: the step's name in reports.
std::string BootStepName(BootStep Step);

// The timeline that the shorthand options give (see ScenarioOptions::Steps).
std::vector<TimelineStep> ShorthandTimeline(const ScenarioOptions &Options);
// The window states (see ScenarioOptions::Windows) in the scenario's own
// terms: the GCD memory range of each window in the map, in window order, and
// the allocation fault of each window whose allocation fails.
struct WindowRanges {
  std::vector<GcdSpaceSpec> GcdMemory;
  std::vector<AllocationFaultSpec> AllocationFaults;
};
WindowRanges WindowsAsRanges(const std::array<WindowState, kScenarioWindows> &Windows);
// The options with every shorthand turned into the scenario's own terms:
// the window states into GCD ranges and allocation faults, the protocol
// times into the timeline. The boot they describe is the same.
ScenarioOptions WithoutShorthands(ScenarioOptions Options);

struct GcdDescriptorReport {
  uint64_t Base;
  uint64_t Length;
  uint32_t Type;
  uint64_t Attributes;
  uint64_t Capabilities;
  GcdOwner Owner;
};

struct DeviceEntryReport {
  uint8_t Attributes;
  uint64_t Zero;  // bytes 16 to 23
  std::optional<std::vector<uint8_t>> DevicePath;
  // The whole record as the consumer reads it, bytes 1 to 7 (which the
  // driver leaves as the pool gave them) included. Bytes 8 to 15 are a
  // pointer, which no report shows.
  std::array<uint8_t, sizeof(DeviceListEntry)> Record{};
};

struct DeviceListReport {
  bool Written = false;
  uint8_t Count = 0;
  bool ListNull = true;
  std::optional<std::vector<DeviceEntryReport>> Entries;
  bool ListWrittenFirst = false;  // the first write the consumer saw was to List
  bool OtherBytesIntact = true;
};

struct DispatchedDriverReport {
  EFI_GUID Name{};
  std::optional<std::string> UserInterface;
  uint64_t Offset = 0;                    // of the file in its input
  std::optional<std::string> Expression;  // readable; none without DXE_DEPEX
  std::optional<BootStep> StartedAt;      // none: not started
  DriverWait Wait;                        // why not, at the end of boot
};

struct DispatchReport {
  DriverContainer From = DriverContainer::File;
  std::vector<DispatchedDriverReport> Drivers;
};

// Pool blocks and the bytes they hold.
struct PoolShare {
  size_t Blocks = 0;
  size_t Bytes = 0;
  bool operator==(const PoolShare &) const = default;
};

// A fault that the options injected, and whether it fired: whether the
// driver made the call that it fails.
struct FaultReport {
  FaultSpec Fault;
  uint64_t Calls = 0;  // the driver's calls of the service in the whole boot
  bool Fired() const { return Calls >= Fault.N; }
};

// What --strict fails on.
enum class FindingKind {
  EntryStatus,    // the entry point returned an error
  Errors,         // the firmware or the pool saw misuse
  PoolKept,       // the pool holds what the driver should not keep
  FaultNotFired,  // an injected fault never fired
};

struct Finding {
  FindingKind Kind;
  std::string Message;
};

// The functions of the driver that a scenario calls directly.
enum class DriverFunction { DriverEntry, ReserveMmioWindows };

std::string_view DriverFunctionName(DriverFunction Function);

// One direct call of the scenario into the driver and what it returned.
struct DriverCallReport {
  DriverFunction Function;
  EFI_STATUS Status;
  uint64_t Seq = 0;  // its place among the boot's events, taken as it was called
};

// One step of the boot as it began.
struct StepReport {
  uint64_t Seq;
  BootStep Step;
};

// A write that a device list consumer saw; Consumer counts from 0 in the
// order of installation.
struct DeviceListWriteReport {
  size_t Consumer;
  DeviceListWrite Write;
};

struct ScenarioReport {
  std::optional<std::u16string> Board;  // none without a PCD protocol
  bool EntryRan = false;
  EFI_STATUS EntryStatus = EFI_SUCCESS;
  std::vector<StatusCodeRecord> StatusCodes;
  std::vector<GcdDescriptorReport> GcdMemory;  // overlapping 0xFEDC0000 to 0xFEDDFFFF
  std::vector<MmioAccess> Mmio;
  std::map<uint32_t, uint32_t> IndirectRegisters;
  std::optional<DeviceListReport> DeviceList;  // none when never installed
  size_t OpenEvents = 0;
  std::vector<EventReport> Events;  // every event the driver created
  uint64_t CallsIntoUnloadedImage = 0;
  size_t LiveBlocks = 0;
  size_t LiveBytes = 0;
  std::vector<std::string> Errors;         // misuse seen by the firmware or the pool
  std::vector<RuleOwner> ErrorOwners;      // whose rule each of Errors breaks
  std::optional<DispatchReport> Dispatch;  // a dispatched driver only
  PoolShare HandedOver;                    // the blocks the device list consumer holds
  std::vector<FaultReport> Faults;
  std::vector<DriverCallReport> DriverCalls;      // in the order they were made
  std::vector<GcdCallRecord> GcdCalls;            // the driver's DXE service calls, in order
  std::vector<VariableCallRecord> VariableCalls;  // the driver's GetVariable calls, in order
  std::optional<ImageStopReport> Stop;            // the first call into the image that was stopped
  // The rest of the boot's events, each numbered in the one sequence that
  // the records above share: every call through the tables, each MMIO
  // access's number (beside Mmio), the writes the consumers saw, the steps.
  std::vector<ServiceCallRecord> ServiceCalls;
  std::vector<uint64_t> MmioSeqs;
  std::vector<DeviceListWriteReport> DeviceListWrites;
  std::vector<StepReport> Steps;
};

// The blocks of the published list: the array, its entries and their paths,
// each block counted once and only when it is a pool block.
PoolShare HandedOverBlocks(const DeviceListProtocol &List, const SimPool &Pool);

// Every finding of the report, in the order of FindingKind. Besides the list
// it handed over, the driver keeps its configuration record (one block of
// sizeof(SbBoardConfig) bytes) and nothing else.
std::vector<Finding> Findings(const ScenarioReport &Report);
std::string_view FindingName(FindingKind Kind);

class Scenario {
 public:
  static constexpr uint64_t kReportFirst = 0xFEDC0000;
  static constexpr uint64_t kReportLast = 0xFEDDFFFF;

  explicit Scenario(ScenarioOptions Options);
  Scenario(const Scenario &) = delete;
  Scenario &operator=(const Scenario &) = delete;
  ~Scenario();

  SimFirmware &Firmware() { return Sim; }
  const ScenarioOptions &Options() const { return Opts; }

  // The whole boot: Prepare, then the steps of BootOrder, each followed by
  // AfterStep. An error when the platform cannot be prepared or the PE
  // image cannot be loaded.
  pi::Expected<pi::Done> Run();
  std::vector<BootStep> BootOrder() const;
  std::vector<TimelineStep> Timeline() const;

  // Runs after each step of Run, Prepare included: a test can arm a fault
  // once the firmware is prepared, or look at what the entry point left.
  std::function<void(BootStep)> AfterStep;

  // The steps, for tests that drive boot themselves.
  pi::Expected<pi::Done> Prepare();
  EFI_STATUS RunEntry();
  // ReserveMmioWindows of the linked driver, called as the entry point's
  // sequence calls it (with the driver's image handle) so that its result,
  // which the sequence ignores, is seen. A PE image has no such entry:
  // EFI_UNSUPPORTED, and nothing is called.
  EFI_STATUS ReserveMmioWindows();
  DeviceListConsumer &InstallDeviceList();
  void InstallPciIo();
  void InstallAwaited();
  void SignalReadyToBoot();
  // A dispatcher call; whether it started a driver. False without a
  // dispatched driver.
  bool Dispatch();

  // Runs after the firmware is prepared and before the entry point (linked
  // driver only): a test can adjust the driver's image-load state here.
  std::function<void()> BeforeEntry;

  // The first consumer installed, if any.
  DeviceListConsumer *Consumer() { return Consumers.empty() ? nullptr : Consumers.front().get(); }
  EFI_HANDLE OtherImage() const { return OtherImageHandle; }

  ScenarioReport Report() const;

 private:
  void PrepareWindows();
  pi::Expected<pi::Done> PreparePlatform();
  pi::Expected<pi::Done> PrepareGcd(GcdMap &Map, const std::vector<GcdSpaceSpec> &Ranges,
                                    const char *Name);
  // Range into Map: added, given its attributes, allocated to its owner. The
  // status of the first of these that fails, with its description in Failed.
  EFI_STATUS PrepareRange(GcdMap &Map, const GcdSpaceSpec &Range, const char *&Failed);
  pi::Expected<pi::Done> PrepareDispatch();
  void RunStep(const TimelineStep &Step);
  DispatchReport ReportDispatch() const;
  void RecordCall(DriverFunction Function, EFI_STATUS Status, uint64_t Seq);
  // Numbers what the consumers saw written since they last looked.
  void NoticeWrites();
  void TakeImageStop();

  ScenarioOptions Opts;
  SimFirmware Sim;
  std::unique_ptr<PeImage> Image;  // destroyed after the consumers stop watching
  std::unique_ptr<Dispatcher> Dispatching;
  bool DispatchBegun = false;  // the entry step has run
  BootStep CurrentStep = BootStep::Prepare;
  std::vector<std::optional<BootStep>> StartedAt;  // per dispatched driver
  std::vector<std::unique_ptr<DeviceListConsumer>> Consumers;
  EFI_HANDLE OtherImageHandle = nullptr;
  bool EntryRan = false;
  EFI_STATUS EntryStatus = EFI_SUCCESS;
  std::vector<DriverCallReport> DriverCalls;
  std::vector<StepReport> Steps;
  std::optional<ImageStopReport> Stop;
  uint8_t PciIoInterface[16] = {};
  uint8_t AwaitedInterface[16] = {};
  uint8_t OtherConfigurationTable[16] = {};
};

// The version of the JSON report's layout: it grows when a key changes
// meaning or goes away.
constexpr int kReportSchema = 2;

// The report as one JSON object on one line, with no pointer values in it.
// Every report has every key, null where the fact is absent (no PCD
// protocol, no device list consumer, a list never written). Every string is
// valid UTF-8. The values of firmware and hardware fields (addresses,
// lengths, attributes, register contents, status code types and values,
// statuses) are strings of "0x" and two uppercase hex digits per byte of
// the field: 0x40 for a UINT8, 0x00061008 for a UINT32, 0x00000000FEDC2000
// for a UINT64 or an EFI_STATUS. A status is {"value", "name"}, the name
// null for a value that no status has. Counts are numbers; a device path is
// its bytes in uppercase hex, beside its decoded text (or the decoder's
// error), and so is a device list entry's record, its pointer hidden.
std::string ReportJson(const ScenarioReport &Report);
// The report as readable text.
std::string ReportText(const ScenarioReport &Report);

std::string GcdMemoryTypeName(uint32_t Type);

}  // namespace sim
