// The built PE image and the linked driver are one program: every dxe-sim
// scenario reports the same effects, byte for byte, whichever of the two
// runs, in the same order (the timeline). The image also runs clean under
// valgrind memcheck.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_run.h"
#include "host/firmware/sim_firmware.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

fs::path DxeSim() {
  return BinDir() / "dxe-sim";
}
// The image is an optional build product: both test classes skip when it is missing, while a
// missing dxe-sim fails PeParity.
fs::path ImagePath() {
  return BuildDir() / "efi" / "QuenlarSbDxe.efi";
}

// One run of dxe-sim. Name also becomes the GoogleTest parameter name, so it has to be unique
// within its suite and made of letters, digits and underscores only.
struct Scenario {
  std::string Name;
  std::vector<std::string> Arguments;
  std::vector<uint8_t> SetupFile;  // written out and passed with --setup-file when not empty
};

// GoogleTest finds this overload through the argument's type and prints the short name instead of
// dumping the object's bytes when a case fails.
void PrintTo(const Scenario &Case, std::ostream *Stream) {
  *Stream << Case.Name;
}

// A Setup variable with USB port 0 and 2 switched off (bytes 70 to 73 are
// the port flags); the other bytes a recognisable pattern.
std::vector<uint8_t> SetupBytes(size_t Size) {
  std::vector<uint8_t> Bytes(Size);
  for (size_t Index = 0; Index < Size; Index++) {
    // The cast wraps modulo 256: index 36 gives 255 and index 37 gives 262, stored as 6. As 7 is
    // odd, the values repeat only after 256 bytes.
    Bytes[Index] = static_cast<uint8_t>(Index * 7 + 3);
  }
  const uint8_t Ports[4] = {0, 1, 0, 1};
  // The second condition keeps short variables in bounds: a size of 16 gets no port flags at all,
  // while 432 and 600 get all four at 70 to 73.
  for (size_t Port = 0; Port < 4 && 70 + Port < Size; Port++) {
    Bytes[70 + Port] = Ports[Port];
  }
  return Bytes;
}

// Builds the parity cases: a hand-written list first, then generated families for windows, failing
// services and late allocations. A new entry must not reuse a name that one of the loops produces.
std::vector<Scenario> Scenarios() {
  std::vector<Scenario> List = {
      {"Default", {}, {}},
      {"OtherBoard", {"--board", "Kestrel"}, {}},
      {"EmptyBoardName", {"--board", ""}, {}},
      {"LowerCaseBoardName", {"--board", "quenlar"}, {}},
      {"AllUsbPortsOff", {"--usb", "0,0,0,0"}, {}},
      {"AlternateUsbPortsOff", {"--usb", "0,1,0,1"}, {}},
      {"UsbFlagsOtherThanZeroOne", {"--usb", "2,255,0,1"}, {}},
      {"NoSetupVariable", {"--no-setup"}, {}},
      {"SetupOfFullSize", {}, SetupBytes(432)},
      {"SetupShorterThanPortFlags", {}, SetupBytes(16)},
      {"SetupLongerThanRead", {}, SetupBytes(600)},
      {"DeviceListBefore", {"--device-list", "before"}, {}},
      {"DeviceListAfter", {"--device-list", "after"}, {}},
      {"DeviceListNever", {"--device-list", "never"}, {}},
      {"AwaitedBefore", {"--awaited", "before"}, {}},
      {"AwaitedAfter", {"--awaited", "after"}, {}},
      {"AwaitedNever", {"--awaited", "never"}, {}},
      {"NoPciIo", {"--no-pci-io"}, {}},
      {"NoReadyToBoot", {"--no-ready-to-boot"}, {}},
      {"NoDxeServices", {"--no-dxe-services"}, {}},
      {"NoStatusCode", {"--no-status-code"}, {}},
      {"NoPcd", {"--no-pcd"}, {}},
      {"LateEverything",
       {"--device-list", "after", "--awaited", "before", "--usb", "0,0,1,1", "--no-ready-to-boot"},
       {}},
      {"OtherBoardWithPortsOff", {"--board", "Kestrel", "--usb", "0,0,0,0"}, {}},
      {"LocateFailsNotFound", {"--fail", "LocateProtocol:1:EFI_NOT_FOUND"}, {}},
      {"GetVariableTooSmall", {"--fail", "GetVariable:1:EFI_BUFFER_TOO_SMALL"}, {}},
      {"TwoFaults", {"--fail", "AllocatePool:2", "--fail", "CreateEventEx:1"}, {}},
  };
  for (const char *State : {"absent", "mmio", "reserved", "owned", "alloc-fails"}) {
    for (int Window : {1, 6, 12}) {
      std::string Option = std::to_string(Window) + "=" + State;
      std::string Name = "Window" + std::to_string(Window) + "_" + State;
      // Only the test name loses its dashes; Option was built before and keeps the spelling
      // dxe-sim expects. Window 12 with alloc-fails gives the name Window12_alloc_fails and the
      // argument 12=alloc-fails.
      for (char &C : Name) {
        C = C == '-' ? '_' : C;
      }
      List.push_back({Name, {"--window", Option}, {}});
    }
  }
  // The option is repeated once per window, so this one scenario carries 24 arguments, from
  // 1=owned to 12=owned.
  std::vector<std::string> AllOwned;
  for (int Window = 1; Window <= 12; Window++) {
    AllOwned.push_back("--window");
    AllOwned.push_back(std::to_string(Window) + "=owned");
  }
  List.push_back({"EveryWindowOwned", AllOwned, {}});
  // Each service's first calls fail in turn: every error path of the
  // sequence and of the notifications runs in both builds.
  for (const std::string &Service : sim::FailableServiceNames()) {
    for (int N = 1; N <= 3; N++) {
      // No status is named here, unlike in LocateFailsNotFound, so dxe-sim picks the one to
      // return. AllocatePool with N = 2 becomes FailAllocatePool2 with the argument
      // AllocatePool:2.
      List.push_back({"Fail" + Service + std::to_string(N),
                      {"--fail", Service + ":" + std::to_string(N)},
                      {}});
    }
  }
  // With the device list arriving late, the failing call is moved further out, up to the eighth.
  // The LateListFail prefix keeps these names apart from the FailAllocatePool cases above.
  for (int N = 1; N <= 8; N++) {
    List.push_back({"LateListFailAllocatePool" + std::to_string(N),
                    {"--device-list", "after", "--fail", "AllocatePool:" + std::to_string(N)},
                    {}});
  }
  return List;
}

// Runs each scenario twice in one scratch directory, which SetUp creates and TearDown removes, so
// both runs see the same files.
class PeParity : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    if (!fs::exists(ImagePath())) {
      GTEST_SKIP() << "the PE image is not built in this configuration";
    }
    ASSERT_TRUE(fs::exists(DxeSim())) << DxeSim() << " is not built";
    WorkDir = TestScratchDir("pe_parity");
  }

  // GoogleTest calls this after a skip in SetUp as well, when WorkDir is still an empty path.
  void TearDown() override { fs::remove_all(WorkDir); }

  // Builds the arguments both runs share. It writes the Setup file as a side effect, so it needs
  // the WorkDir that SetUp has made.
  std::vector<std::string> Arguments(const Scenario &Case) {
    std::vector<std::string> Line = {"--json"};
    Line.insert(Line.end(), Case.Arguments.begin(), Case.Arguments.end());
    if (!Case.SetupFile.empty()) {
      const fs::path SetupPath = WorkDir / "setup.bin";
      // The iterator pair gives the string an explicit length, so the zero bytes among the port
      // flags do not cut it short.
      WriteTextFile(SetupPath, std::string(Case.SetupFile.begin(), Case.SetupFile.end()));
      Line.push_back("--setup-file");
      Line.push_back(SetupPath.string());
    }
    return Line;
  }

  fs::path WorkDir;
};

TEST_P(PeParity, ImageReportsWhatTheLinkedDriverReports) {
  std::vector<std::string> Linked = Arguments(GetParam());
  std::vector<std::string> Image = Linked;
  Image.push_back("--efi");
  Image.push_back(ImagePath().string());

  CommandRun FromLinked = RunCommand(DxeSim(), Linked, WorkDir);
  CommandRun FromImage = RunCommand(DxeSim(), Image, WorkDir);
  ASSERT_EQ(FromLinked.Status, 0) << FromLinked.Err;
  ASSERT_FALSE(FromLinked.Out.empty());
  EXPECT_EQ(FromLinked.Out.front(), '{');
  EXPECT_EQ(FromImage.Status, FromLinked.Status) << FromImage.Err;
  EXPECT_EQ(FromImage.Out, FromLinked.Out) << FromImage.Err;
  // The comparison covers the order of what the driver did: every report
  // holds its timeline, which a boot that runs the entry point fills.
  EXPECT_NE(FromLinked.Out.find(R"("timeline":[{"seq":1,)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PeParity, ::testing::ValuesIn(Scenarios()),
                         [](const auto &Info) { return Info.param.Name; });

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
// The feature test sits in its own nested condition because a preprocessor without __has_feature
// cannot parse the call, even behind a defined() check on the same line.
#define QUENLAR_SANITIZED_BUILD 1
#endif
#endif
#if defined(QUENLAR_SANITIZED_BUILD)
// A constant instead of conditional compilation around the test: the body is compiled in every
// configuration and the skip shows up in the results.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Memcheck over the image: the trapped accesses, the EFIAPI calls both ways
// and the pool. The vex options give the trap handler the registers of the
// faulting access itself.
class PeImageMemcheck : public ::testing::TestWithParam<Scenario> {};

TEST_P(PeImageMemcheck, RunsCleanAndReportsTheSame) {
  if (kSanitized) {
    GTEST_SKIP() << "dxe-sim is built with a sanitizer, which memcheck cannot run";
  }
  if (!fs::exists(ImagePath())) {
    GTEST_SKIP() << "the PE image is not built in this configuration";
  }
  std::optional<fs::path> Valgrind = FindOnPath("valgrind");
  if (!Valgrind) {
    GTEST_SKIP() << "valgrind is not installed";
  }
  const fs::path WorkDir = TestScratchDir("pe_memcheck");
  // Only Arguments is used here; a SetupFile in the parameter would have no effect, and none of
  // the instances below sets one.
  std::vector<std::string> Linked = {"--json"};
  Linked.insert(Linked.end(), GetParam().Arguments.begin(), GetParam().Arguments.end());
  // Valgrind's own options have to come before the program path, and everything after that path
  // goes to dxe-sim. Full leak checking makes definite and possible leaks count as errors, which
  // then turn the exit status into 99.
  std::vector<std::string> Checked = {"-q",
                                      "--error-exitcode=99",
                                      "--leak-check=full",
                                      "--vex-iropt-register-updates=allregs-at-mem-access",
                                      "--vex-guest-chase=no",
                                      DxeSim().string()};
  Checked.insert(Checked.end(), Linked.begin(), Linked.end());
  Checked.push_back("--efi");
  Checked.push_back(ImagePath().string());

  // The reference is the linked driver run without valgrind, so the comparison below covers both
  // the image and the effect of running under memcheck.
  CommandRun Native = RunCommand(DxeSim(), Linked, WorkDir);
  CommandRun UnderMemcheck = RunCommand(*Valgrind, Checked, WorkDir);
  // Without memcheck errors valgrind passes on the program's own status, so zero means that
  // dxe-sim succeeded too.
  EXPECT_EQ(UnderMemcheck.Status, 0) << UnderMemcheck.Err;
  // With -q a run without findings prints nothing, so this also catches messages that leave the
  // exit status alone.
  EXPECT_EQ(UnderMemcheck.Err, "");
  EXPECT_EQ(UnderMemcheck.Out, Native.Out);
  fs::remove_all(WorkDir);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, PeImageMemcheck,
    ::testing::Values(Scenario{"Default", {}, {}},
                      Scenario{
                          "PortsOffListLate", {"--usb", "0,0,0,0", "--device-list", "after"}, {}},
                      Scenario{"AllocationFails", {"--fail", "AllocatePool:2"}, {}}),
    [](const auto &Info) { return Info.param.Name; });

}  // namespace
