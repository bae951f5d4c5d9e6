// A misbehaving image is stopped and reported, never a silent death or a
// hang of the host: the built image with its entry point patched to fault
// or loop, run in this process and through dxe-sim. Host faults outside a
// call into the image still end the process.
#include "host/image/image_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/firmware/sim_firmware.h"
#include "host/image/pe_image.h"
#include "host/scenario/scenario.h"
#include "uefi/status.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path BinDir() {
  const char *Bin = std::getenv("QUENLAR_BIN_DIR");
  return Bin != nullptr ? fs::path(Bin) : fs::path("build/bin");
}

fs::path BuiltImage() {
  return BinDir() / ".." / "efi" / "QuenlarSbDxe.efi";
}

Bytes ReadFile(const fs::path &Path) {
  std::ifstream Stream(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path &Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::ostringstream Text;
  Text << Stream.rdbuf();
  return Text.str();
}

uint32_t Get32(const Bytes &File, size_t Offset) {
  uint32_t Value;
  memcpy(&Value, File.data() + Offset, sizeof(Value));
  return Value;
}

std::string Hex(uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

// The entry point's RVA and its file offset, from the PE headers (PE/COFF:
// AddressOfEntryPoint at 16 in the optional header, 40-byte section
// records).
struct Entry {
  uint32_t Rva = 0;
  size_t FileOffset = 0;

  explicit Entry(const Bytes &File) {
    const size_t FileHeader = Get32(File, 0x3C) + 4;
    const size_t Optional = FileHeader + 20;
    const size_t Sections =
        Optional + static_cast<size_t>(File[FileHeader + 16] | (File[FileHeader + 17] << 8));
    Rva = Get32(File, Optional + 16);
    for (size_t Section = Sections;; Section += 40) {
      const uint32_t Va = Get32(File, Section + 12);
      if (Rva >= Va && Rva < Va + Get32(File, Section + 16)) {
        FileOffset = Get32(File, Section + 20) + (Rva - Va);
        return;
      }
    }
  }
};

// One misbehaviour, as the first instructions of the entry point, and the
// report it must give. Where stands for the RVA of the entry point plus
// Offset with its symbol; Access for a memory fault, empty when the address
// cannot be known in advance.
struct Misbehaviour {
  const char *Name;
  Bytes Code;
  std::string Report;  // "{where}" is replaced
  uint32_t Offset;
  // The JSON report's stop: the signal (none for a timeout), whether the
  // instruction lies in the image, and the access address (none when the
  // signal has none, empty when it cannot be known in advance).
  const char *Signal;
  bool InImage;
  const char *Access;
};

const std::string kAbandoned =
    "; the boot is abandoned there, with the pool and firmware state as they were";

const Misbehaviour kMisbehaviours[] = {
    {"Ud2",
     {0x0F, 0x0B},
     "image faulted: SIGILL, {where}" + kAbandoned,
     0,
     "SIGILL",
     true,
     nullptr},
    {"Int3", {0xCC}, "image faulted: SIGTRAP, {where}" + kAbandoned, 0, "SIGTRAP", true, nullptr},
    // xor esp,esp; push rax
    {"StackPointerClearedThenPush",
     {0x31, 0xE4, 0x50},
     "image faulted: SIGSEGV, {where}, access address 0xFFFFFFFFFFFFFFF8" + kAbandoned,
     2,
     "SIGSEGV",
     true,
     "0xFFFFFFFFFFFFFFF8"},
    // mov eax,0xF0000000; jmp rax: the code fetch faults in the trapped page
    {"JumpIntoTheMmioWindow",
     {0xB8, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0xE0},
     "image faulted: SIGSEGV, 0xF0000000 outside the image, access address 0xF0000000" + kAbandoned,
     0,
     "SIGSEGV",
     false,
     "0x00000000F0000000"},
    // call itself, for ever
    {"EndlessRecursion",
     {0xE8, 0xFB, 0xFF, 0xFF, 0xFF},
     "image faulted: SIGSEGV, {where}, access address " + kAbandoned,
     0,
     "SIGSEGV",
     true,
     ""},
    // xor ecx,ecx; mov [rsp+rcx*8],rax; inc rcx; jmp back: writes upward
    // over its caller's frames until it runs off its stack's top
    {"WritesUpwardPastItsStack",
     {0x31, 0xC9, 0x48, 0x89, 0x04, 0xCC, 0x48, 0xFF, 0xC1, 0xEB, 0xF7},
     "image faulted: SIGSEGV, {where}, access address " + kAbandoned,
     2,
     "SIGSEGV",
     true,
     ""},
    // jmp $
    {"EndlessLoop",
     {0xEB, 0xFE},
     "image did not return within 0.2 s: stopped at {where}" + kAbandoned,
     0,
     nullptr,
     true,
     nullptr},
};

void PrintTo(const Misbehaviour &Case, std::ostream *Stream) {
  *Stream << Case.Name;
}

std::string Expected(const Misbehaviour &Case, uint32_t EntryRva) {
  std::string Where = "RVA " + Hex(EntryRva + Case.Offset) + " (DriverEntry" +
                      (Case.Offset != 0 ? "+" + Hex(Case.Offset) : "") + ")";
  std::string Report = Case.Report;
  const size_t At = Report.find("{where}");
  if (At != std::string::npos) {
    Report.replace(At, 7, Where);
  }
  return Report;
}

// The stack address of an overflow is not known in advance: only that it is
// one, given in full.
void ExpectReport(const std::string &Report, const std::string &Wanted) {
  const std::string Open = "access address " + kAbandoned;
  const size_t Gap = Wanted.find(Open);
  if (Gap == std::string::npos) {
    EXPECT_EQ(Report, Wanted);
    return;
  }
  const std::string Head = Wanted.substr(0, Gap + 15);
  ASSERT_EQ(Report.substr(0, Head.size()), Head) << Report;
  const std::string Rest = Report.substr(Head.size());
  const size_t End = Rest.find(';');
  ASSERT_NE(End, std::string::npos) << Report;
  EXPECT_GE(End, 3u) << Report;
  EXPECT_EQ(Rest.substr(0, 2), "0x") << Report;
  EXPECT_EQ(Rest.substr(End), kAbandoned) << Report;
}

// The built image, and a short time limit for the calls into it.
class BuiltImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Original = ReadFile(BuiltImage());
    if (Original.empty()) {
      GTEST_SKIP() << "the PE image is not built in this configuration";
    }
    sim::ImageGuard::SetTimeLimit(std::chrono::milliseconds(200));
  }
  void TearDown() override { sim::ImageGuard::SetTimeLimit(sim::ImageGuard::kDefaultTimeLimit); }

  Bytes Original;
};

class ImageGuardTest : public BuiltImageTest, public ::testing::WithParamInterface<Misbehaviour> {
 protected:
  Bytes Patched(const Misbehaviour &Case) const {
    Bytes File = Original;
    std::copy(Case.Code.begin(), Case.Code.end(),
              File.begin() + static_cast<std::ptrdiff_t>(Entry(Original).FileOffset));
    return File;
  }
};

// In this process: the entry point call comes back with EFI_ABORTED and the
// report; every handler and the signal stack are as before, and the real
// image loads and runs again.
TEST_P(ImageGuardTest, StopsTheEntryPointAndReportsWhere) {
  const Misbehaviour &Case = GetParam();
  struct sigaction Before[5] = {};
  const int Signals[5] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
  for (size_t Index = 0; Index < 5; Index++) {
    sigaction(Signals[Index], nullptr, &Before[Index]);
  }
  stack_t StackBefore{};
  sigaltstack(nullptr, &StackBefore);
  ASSERT_FALSE(sim::PeImage::TakeStop());
  {
    sim::SimFirmware Firmware;
    Firmware.InstallPcdProtocol();
    Firmware.Activate();
    // Named after the built file, so that its linker map names the places.
    auto Loaded =
        sim::PeImage::LoadFromMemory(Patched(Case), BuiltImage().string(), Firmware.Mmio());
    ASSERT_TRUE(Loaded.Ok()) << Loaded.Error().Message;
    const std::unique_ptr<sim::PeImage> Image = std::move(Loaded).Take();
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->RunEntryPoint(Firmware.DriverImageHandle(), Firmware.SystemTable()),
              EFI_ABORTED);
  }
  std::optional<sim::ImageStopReport> Report = sim::PeImage::TakeStop();
  ASSERT_TRUE(Report);
  ExpectReport(Report->Line, Expected(Case, Entry(Original).Rva));
  EXPECT_FALSE(sim::PeImage::TakeStop()) << "a report is taken once";

  for (size_t Index = 0; Index < 5; Index++) {
    struct sigaction Now {};
    sigaction(Signals[Index], nullptr, &Now);
    EXPECT_EQ(Now.sa_sigaction, Before[Index].sa_sigaction) << Signals[Index];
    // The C library adds its own restorer flag to whatever it installs.
    constexpr int kRestorer = 0x04000000;
    EXPECT_EQ(Now.sa_flags & ~kRestorer, Before[Index].sa_flags & ~kRestorer) << Signals[Index];
  }
  stack_t StackNow{};
  sigaltstack(nullptr, &StackNow);
  EXPECT_EQ(StackNow.ss_sp, StackBefore.ss_sp);
  EXPECT_EQ(StackNow.ss_flags, StackBefore.ss_flags);

  sim::SimFirmware Firmware;
  Firmware.InstallPcdProtocol();
  Firmware.Activate();
  auto Loaded = sim::PeImage::Load(BuiltImage().string(), Firmware.Mmio());
  ASSERT_TRUE(Loaded.Ok()) << Loaded.Error().Message;
  const std::unique_ptr<sim::PeImage> Real = std::move(Loaded).Take();
  ASSERT_NE(Real, nullptr);
  EXPECT_FALSE(
      EFI_ERROR(Real->RunEntryPoint(Firmware.DriverImageHandle(), Firmware.SystemTable())));
  EXPECT_FALSE(sim::PeImage::TakeStop());
}

struct ToolRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string ShellQuote(const std::string &Text) {
  std::string Quoted = "'";
  for (char Character : Text) {
    Quoted += Character == '\'' ? std::string("'\\''") : std::string(1, Character);
  }
  return Quoted + "'";
}

ToolRun DxeSim(const std::vector<std::string> &Arguments) {
  const fs::path Work =
      fs::path(::testing::TempDir()) / ("image_guard_" + std::to_string(getpid()));
  fs::create_directories(Work);
  std::string Command = ShellQuote((BinDir() / "dxe-sim").string());
  for (const std::string &Argument : Arguments) {
    Command += " " + ShellQuote(Argument);
  }
  Command +=
      " >" + ShellQuote((Work / "out").string()) + " 2>" + ShellQuote((Work / "err").string());
  const int Raw = std::system(Command.c_str());
  ToolRun Result;
  Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : 128 + WTERMSIG(Raw);
  Result.Out = ReadText(Work / "out");
  Result.Err = ReadText(Work / "err");
  return Result;
}

// The stop object of the JSON report: each part of the line, and the line.
void ExpectStopJson(const nlohmann::json &Stop, const Misbehaviour &Case, uint32_t EntryRva,
                    const std::string &Line) {
  using Json = nlohmann::json;
  EXPECT_EQ(Stop.at("kind"), Case.Signal != nullptr ? "fault" : "timeout");
  EXPECT_EQ(Stop.at("signal"), Case.Signal != nullptr ? Json(Case.Signal) : Json(nullptr));
  char Rva[16];
  std::snprintf(Rva, sizeof(Rva), "0x%08X", EntryRva + Case.Offset);
  EXPECT_EQ(Stop.at("rva"), Case.InImage ? Json(Rva) : Json(nullptr));
  EXPECT_EQ(Stop.at("symbol"),
            Case.InImage ? Json("DriverEntry" + (Case.Offset != 0 ? "+" + Hex(Case.Offset) : ""))
                         : Json(nullptr));
  if (Case.Access == nullptr) {
    EXPECT_TRUE(Stop.at("access").is_null()) << Stop;
  } else if (*Case.Access == '\0') {
    // Only that it is the address the line names.
    ASSERT_TRUE(Stop.at("access").is_string()) << Stop;
    const uint64_t Access = std::stoull(Stop.at("access").get<std::string>(), nullptr, 16);
    EXPECT_NE(Line.find("access address " + Hex(Access) + ";"), std::string::npos) << Stop;
  } else {
    EXPECT_EQ(Stop.at("access"), Case.Access);
  }
  EXPECT_EQ(Stop.at("message"), Line);
}

// Through dxe-sim: the line on stderr, exit status 3, and the report of the
// boot as far as it went on stdout, with its stop.
TEST_P(ImageGuardTest, DxeSimReportsItAndFails) {
  const Misbehaviour &Case = GetParam();
  const fs::path Work =
      fs::path(::testing::TempDir()) / ("image_guard_" + std::to_string(getpid()));
  fs::create_directories(Work);
  const fs::path Copy = Work / (std::string(Case.Name) + ".efi");
  Bytes File = Patched(Case);
  std::ofstream(Copy, std::ios::binary)
      .write(reinterpret_cast<const char *>(File.data()),
             static_cast<std::streamsize>(File.size()));
  fs::copy_file(fs::path(BuiltImage()).replace_extension(".map"),
                fs::path(Copy).replace_extension(".map"), fs::copy_options::overwrite_existing);

  for (bool Json : {false, true}) {
    std::vector<std::string> Arguments = {"--efi", Copy.string(), "--image-timeout", "0.2"};
    if (Json) {
      Arguments.push_back("--json");
    }
    ToolRun Result = DxeSim(Arguments);
    EXPECT_EQ(Result.Status, 3) << Result.Err;
    const std::string Prefix = "dxe-sim: ";
    const size_t Line = Result.Err.rfind(Prefix);
    ASSERT_NE(Line, std::string::npos) << Result.Err;
    ASSERT_EQ(Result.Err.back(), '\n') << Result.Err;
    const std::string Stop =
        Result.Err.substr(Line + Prefix.size(), Result.Err.size() - Line - Prefix.size() - 1);
    ExpectReport(Stop, Expected(Case, Entry(Original).Rva));
    if (!Json) {
      EXPECT_NE(Result.Out.find("Entry point:   EFI_ABORTED (0x8000000000000015)\n"
                                "Image stopped: " +
                                Stop + "\n"),
                std::string::npos)
          << Result.Out;
      continue;
    }
    nlohmann::json Report;
    ASSERT_NO_THROW(Report = nlohmann::json::parse(Result.Out)) << Result.Out;
    // The entry point call came back with EFI_ABORTED, as one that failed.
    const nlohmann::json Aborted = {{"value", "0x8000000000000015"}, {"name", "EFI_ABORTED"}};
    EXPECT_EQ(Report.at("entry_status"), Aborted);
    // Its number follows the steps install-device-list (1) and entry (2).
    EXPECT_EQ(
        Report.at("driver_calls"),
        nlohmann::json::array({{{"function", "DriverEntry"}, {"status", Aborted}, {"seq", 3}}}));
    ExpectStopJson(Report.at("stop"), Case, Entry(Original).Rva, Stop);
  }
  fs::remove(Copy);
  fs::remove(fs::path(Copy).replace_extension(".map"));
}

INSTANTIATE_TEST_SUITE_P(Misbehaviours, ImageGuardTest, ::testing::ValuesIn(kMisbehaviours),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// The guard itself, around host code that faults on purpose: each fault
// signal, the instruction that raised it and the address accessed. The
// "image" is a range elsewhere, so every stop lies outside it.
uint64_t gFaultAt = 0;

// Each stores the address of its faulting instruction first, since nothing
// after the fault runs.
#define FAULT_AT(Instruction) "lea 0f(%%rip), %%r11\n mov %%r11, %0\n0: " Instruction

__attribute__((noinline)) void IllegalInstruction() {
  asm volatile(FAULT_AT("ud2") : "=m"(gFaultAt) : : "r11");
}
__attribute__((noinline)) void Breakpoint() {
  asm volatile(FAULT_AT("int3") : "=m"(gFaultAt) : : "r11");
}
__attribute__((noinline)) void DivideByZero() {
  asm volatile("xor %%ecx, %%ecx\n" FAULT_AT("div %%ecx")
               : "=m"(gFaultAt)
               :
               : "eax", "ecx", "edx", "r11");
}
__attribute__((noinline)) void ReadAt(uint64_t Address) {
  asm volatile(FAULT_AT("movl (%1), %%eax") : "=m"(gFaultAt) : "r"(Address) : "eax", "r11");
}

// A mapped page past the end of its file: reading it raises SIGBUS.
struct PastEndOfFile {
  PastEndOfFile() {
    std::FILE *File = std::tmpfile();
    Mapping = mmap(nullptr, 0x1000, PROT_READ, MAP_PRIVATE, fileno(File), 0);
    std::fclose(File);
  }
  ~PastEndOfFile() { munmap(Mapping, 0x1000); }
  void *Mapping;
};

TEST(ImageGuard, EachFaultSignalStopsTheCallWithItsPlace) {
  PastEndOfFile Beyond;
  ASSERT_NE(Beyond.Mapping, MAP_FAILED);
  const uint64_t BusAddress = reinterpret_cast<uint64_t>(Beyond.Mapping);
  struct Case {
    const char *Name;
    std::function<void()> Fault;
    int Signal;
    uint64_t Access;
  };
  const Case Cases[] = {
      {"ud2", IllegalInstruction, SIGILL, 0},
      {"int3", Breakpoint, SIGTRAP, 0},
      {"divide by zero", DivideByZero, SIGFPE, 0},
      {"read of address 8", [] { ReadAt(8); }, SIGSEGV, 8},
      {"read past the end of a mapped file", [&] { ReadAt(BusAddress); }, SIGBUS, BusAddress},
  };
  for (const Case &Entry : Cases) {
    gFaultAt = 0;
    std::optional<sim::ImageStop> Stop = sim::ImageGuard::Run(0x1000, 0x1000, Entry.Fault);
    ASSERT_TRUE(Stop) << Entry.Name;
    EXPECT_EQ(Stop->What, sim::ImageStop::Cause::Fault) << Entry.Name;
    EXPECT_EQ(Stop->Signal, Entry.Signal) << Entry.Name;
    EXPECT_EQ(Stop->Instruction, gFaultAt) << Entry.Name;
    EXPECT_EQ(Stop->Access, Entry.Access) << Entry.Name;
  }
  bool Returned = false;
  EXPECT_FALSE(sim::ImageGuard::Run(0x1000, 0x1000, [&] { Returned = true; }));
  EXPECT_TRUE(Returned);
}

// A call made from a guarded one is watched by the outer guard: its stop
// ends the outer call.
TEST(ImageGuard, AnInnerCallIsStoppedByTheOuterGuard) {
  bool InnerReturned = false;
  bool OuterGoesOn = false;
  std::optional<sim::ImageStop> Stop = sim::ImageGuard::Run(0x1000, 0x1000, [&] {
    InnerReturned = !sim::ImageGuard::Run(0x1000, 0x1000, IllegalInstruction).has_value();
    OuterGoesOn = true;
  });
  ASSERT_TRUE(Stop);
  EXPECT_EQ(Stop->Signal, SIGILL);
  EXPECT_FALSE(InnerReturned);
  EXPECT_FALSE(OuterGoesOn);
}

// A guarded call runs far from the frame that made it, on a stack of its
// own; a call made from it stays on that stack, just below it, and the next
// call starts from the same place.
TEST(ImageGuard, ACallRunsOnAStackOfItsOwnAndAnInnerOneStaysThere) {
  const auto Here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  uintptr_t Outer = 0;
  uintptr_t Inner = 0;
  EXPECT_FALSE(sim::ImageGuard::Run(0x1000, 0x1000, [&] {
    Outer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    EXPECT_FALSE(sim::ImageGuard::Run(
        0x1000, 0x1000, [&] { Inner = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }));
  }));
  uintptr_t Again = 0;
  EXPECT_FALSE(sim::ImageGuard::Run(
      0x1000, 0x1000, [&] { Again = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }));
  constexpr uintptr_t kNear = 64 << 10;
  EXPECT_GT(Here > Outer ? Here - Outer : Outer - Here, kNear);
  EXPECT_LT(Inner, Outer);
  EXPECT_LT(Outer - Inner, kNear);
  EXPECT_LT(Again > Outer ? Again - Outer : Outer - Again, kNear);
}

// The image stack lies at the same place in every run, whatever the host
// mapped before: its usable part is [0x0F010000, 0x0F810000), 8 MiB above
// a 64 KiB guard at 0x0F000000.
TEST(ImageGuard, TheImageStackLiesAtTheSamePlaceInEveryRun) {
  uintptr_t Frame = 0;
  EXPECT_FALSE(sim::ImageGuard::Run(
      0x1000, 0x1000, [&] { Frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }));
  EXPECT_GE(Frame, 0x0F010000u);
  EXPECT_LT(Frame, 0x0F810000u);
  EXPECT_GT(Frame, 0x0F810000u - (64u << 10)) << "a first frame starts near the top";
}

double ThreadSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

// A call over its time that is running host code, not the image's, gets a
// second of grace to come back to the image before it is stopped there.
TEST(ImageGuard, OverrunInHostCodeIsStoppedAfterTheGrace) {
  sim::ImageGuard::SetTimeLimit(std::chrono::milliseconds(50));
  const double Start = ThreadSeconds();
  volatile bool Forever = true;
  std::optional<sim::ImageStop> Stop = sim::ImageGuard::Run(0x1000, 0x1000, [&] {
    while (Forever) {
    }
  });
  const double Spent = ThreadSeconds() - Start;
  sim::ImageGuard::SetTimeLimit(sim::ImageGuard::kDefaultTimeLimit);
  ASSERT_TRUE(Stop);
  EXPECT_EQ(Stop->What, sim::ImageStop::Cause::Timeout);
  EXPECT_NE(Stop->Instruction, 0u);
  EXPECT_GE(Spent, 1.0);
  EXPECT_LT(Spent, 30.0);
}

// The RVA of the image's PCI I/O notification function, from the linker
// map; 0 when the map does not name it.
uint32_t PciIoNotificationRva() {
  const std::string Map = ReadText(fs::path(BuiltImage()).replace_extension(".map"));
  const std::string Name = "?OnFirstPciIo@@YAXPEAX0@Z";
  const size_t Line = Map.find(" " + Name + " ");
  if (Line == std::string::npos) {
    return 0;
  }
  std::istringstream Fields(Map.substr(Line));
  std::string Symbol;
  std::string Address;
  Fields >> Symbol >> Address;
  return static_cast<uint32_t>(std::stoull(Address, nullptr, 16) - 0x140000000ull);
}

// The built image with ud2 at the start of the function at Rva.
Bytes WithUd2At(const Bytes &Original, uint32_t Rva) {
  Bytes File = Original;
  const Entry Start(Original);
  const size_t Offset = Start.FileOffset + (Rva - Start.Rva);  // both in .text
  File[Offset] = 0x0F;
  File[Offset + 1] = 0x0B;
  return File;
}

// Any call into the image can run under its guard, as a notification of one
// of its events: here the image's PCI I/O notification function, found
// through the linker map and patched to ud2, called as the firmware would.
TEST_F(BuiltImageTest, GuardsAnyCallIntoTheImage) {
  const uint32_t Rva = PciIoNotificationRva();
  ASSERT_NE(Rva, 0u) << "OnFirstPciIo is not in the map";
  Bytes File = WithUd2At(Original, Rva);
  sim::SimMmioBus Bus;
  auto Loaded = sim::PeImage::LoadFromMemory(File, BuiltImage().string(), Bus);
  ASSERT_TRUE(Loaded.Ok()) << Loaded.Error().Message;
  const std::unique_ptr<sim::PeImage> Image = std::move(Loaded).Take();
  ASSERT_NE(Image, nullptr);
  using Notify = void(EFIAPI *)(void *, void *);
  auto Function = reinterpret_cast<Notify>(const_cast<uint8_t *>(Image->Base()) + Rva);
  EXPECT_FALSE(Image->RunGuarded([&] { Function(nullptr, nullptr); }));
  std::optional<sim::ImageStopReport> Stop = sim::PeImage::TakeStop();
  ASSERT_TRUE(Stop);
  EXPECT_EQ(Stop->Line, "image faulted: SIGILL, RVA " + Hex(Rva) + " (OnFirstPciIo)" + kAbandoned);
  bool Returned = false;
  EXPECT_TRUE(Image->RunGuarded([&] { Returned = true; }));
  EXPECT_TRUE(Returned);
  EXPECT_FALSE(sim::PeImage::TakeStop());
}

// The firmware runs every notification of the image under its guard: the
// patched PCI I/O notification is stopped when the PCI I/O protocol comes,
// the stop is recorded with the report kept for dxe-sim, and the boot goes
// on without calling into the image again (the two ready-to-boot events
// are not notified). dxe-sim gives the report and exit status 3.
TEST_F(BuiltImageTest, StopsANotificationAndGoesOnWithoutTheImage) {
  const uint32_t Rva = PciIoNotificationRva();
  ASSERT_NE(Rva, 0u) << "OnFirstPciIo is not in the map";
  const fs::path Work =
      fs::path(::testing::TempDir()) / ("image_guard_" + std::to_string(getpid()));
  fs::create_directories(Work);
  const fs::path Copy = Work / "PatchedNotification.efi";
  const Bytes File = WithUd2At(Original, Rva);
  std::ofstream(Copy, std::ios::binary)
      .write(reinterpret_cast<const char *>(File.data()),
             static_cast<std::streamsize>(File.size()));
  fs::copy_file(fs::path(BuiltImage()).replace_extension(".map"),
                fs::path(Copy).replace_extension(".map"), fs::copy_options::overwrite_existing);
  const std::string Stop =
      "image faulted: SIGILL, RVA " + Hex(Rva) + " (OnFirstPciIo)" + kAbandoned;

  ASSERT_FALSE(sim::PeImage::TakeStop());
  sim::ScenarioOptions Options;
  Options.EfiImage = Copy.string();
  sim::Scenario Boot(Options);
  pi::Expected<pi::Done> Ran = Boot.Run();
  ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
  sim::ScenarioReport Report = Boot.Report();
  EXPECT_EQ(Report.EntryStatus, EFI_SUCCESS);
  EXPECT_EQ(Boot.Firmware().StoppedNotifications(), 1u);
  EXPECT_EQ(Report.Errors,
            (std::vector<std::string>{
                "a notification of the driver image was stopped (see the image's stop report); "
                "its later notifications are not called",
                "notification of an event of the stopped driver image: not called",
                "notification of an event of the stopped driver image: not called"}));
  EXPECT_EQ(Report.CallsIntoUnloadedImage, 0u);
  EXPECT_EQ(Boot.Firmware().CurrentTpl(), TPL_APPLICATION);
  ASSERT_TRUE(Report.Stop);
  EXPECT_EQ(Report.Stop->Line, Stop);

  ToolRun Result = DxeSim({"--efi", Copy.string(), "--json"});
  EXPECT_EQ(Result.Status, 3) << Result.Err;
  const auto Json = nlohmann::json::parse(Result.Out);
  EXPECT_EQ(Json["stop"]["message"], Stop);
  EXPECT_EQ(Json["stop"]["symbol"], "OnFirstPciIo");
  EXPECT_EQ(Result.Err, "dxe-sim: " + Stop + "\n");
  fs::remove(Copy);
  fs::remove(fs::path(Copy).replace_extension(".map"));
}

// A file that never ends is refused by its size, with a clear error.
TEST(DxeSimImage, AFileThatNeverEndsIsRefused) {
  ToolRun Result = DxeSim({"--efi", "/dev/zero"});
  EXPECT_EQ(Result.Status, 2);
  EXPECT_EQ(Result.Out, "");
  EXPECT_EQ(Result.Err, "dxe-sim: /dev/zero: the file is larger than 64 MiB: not a driver image\n");
}

// The time limit is a positive number of seconds.
TEST(DxeSimImage, ImageTimeoutTakesSeconds) {
  for (const char *Wrong : {"0", "-1", "soon", "", "1e9"}) {
    ToolRun Result = DxeSim({"--image-timeout", Wrong});
    EXPECT_EQ(Result.Status, 2) << Wrong;
    EXPECT_NE(Result.Err.find("--image-timeout: \"" + std::string(Wrong) + "\" is not a time"),
              std::string::npos)
        << Result.Err;
  }
  ToolRun Help = DxeSim({"--help"});
  EXPECT_NE(Help.Out.find("--image-timeout SECONDS"), std::string::npos);
  EXPECT_NE(Help.Out.find("3  the image faulted or did not return"), std::string::npos);
  EXPECT_EQ(DxeSim({"--image-timeout", "0.5"}).Status, 0);
}

// Outside a guarded call nothing is caught, even with an image loaded.
TEST(ImageGuardDeathTest, HostFaultsOutsideACallStillEndTheProcess) {
  const Bytes Original = ReadFile(BuiltImage());
  if (Original.empty()) {
    GTEST_SKIP() << "the PE image is not built in this configuration";
  }
  EXPECT_EXIT(
      {
        sim::SimMmioBus Bus;
        auto Image = sim::PeImage::Load(BuiltImage().string(), Bus);
        sim::ImageGuard::Run(0x1000, 0x1000, IllegalInstruction);
        IllegalInstruction();
      },
      ::testing::KilledBySignal(SIGILL), "");
  EXPECT_EXIT(
      {
        sim::SimMmioBus Bus;
        auto Image = sim::PeImage::Load(BuiltImage().string(), Bus);
        Breakpoint();
      },
      ::testing::KilledBySignal(SIGTRAP), "");
}

}  // namespace
