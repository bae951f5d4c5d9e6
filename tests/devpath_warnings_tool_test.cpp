// The warnings of devpath's second look at a text, one case per class at
// least: each on standard error with its character and class, standard
// output and the exit status as without it, and exit status 4 with --strict.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "command_run.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

class DevpathWarningsToolTest : public ::testing::Test {
 protected:
  void SetUp() override { WorkDir = TestScratchDir("devpath_warnings_tool"); }
  void TearDown() override { fs::remove_all(WorkDir); }

  CommandRun Run(const std::vector<std::string> &Arguments, const std::string &Input = "") {
    return RunCommand(BinDir() / "devpath", Arguments, WorkDir, {.Input = Input});
  }

  fs::path WorkDir;
};

// Character and class of each warning line, in order; Where is "" or
// "line N: ". A line that is no warning fails the test.
std::vector<std::pair<size_t, std::string>> Warnings(const std::string &Err,
                                                     const std::string &Where = "") {
  const std::regex Warning("devpath: " + Where + R"(warning: character (\d+): .* \[([a-z-]+)\])");
  std::vector<std::pair<size_t, std::string>> Seen;
  for (const std::string &Line : TextLines(Err)) {
    std::smatch Match;
    if (Line.starts_with("devpath: " + Where + "warning: ")) {
      EXPECT_TRUE(std::regex_match(Line, Match, Warning)) << Line;
      if (!Match.empty()) {
        Seen.emplace_back(std::stoul(Match[1].str()), Match[2].str());
      }
    }
  }
  return Seen;
}

struct WarningCase {
  std::vector<std::string> Arguments;
  std::vector<std::pair<size_t, std::string>> Expected;
  // Without --strict; with it, 4.
  int Status = 0;
  // The bytes in hexadecimal, worked out by hand, when the case checks them.
  std::optional<std::string> Out;
};

const std::string kEnd = "7FFF0400";

TEST_F(DevpathWarningsToolTest, EachClassWarnsOnStandardErrorAndStrictFails) {
  const std::vector<WarningCase> Cases = {
      // A file path node of 4 + 12 * 2 + 2 = 30 bytes.
      {{"--hex", "pciroot(0x0)"},
       {{1, "file-path-call"}},
       0,
       "04041E00"
       "70006300690072006F006F0074002800300078003000290000" +
           std::string("00") + kEnd + "\n"},
      {{"--hex", "PciRoot(0x0)/File(\\EFI\\boot\\bootx64.efi)"},
       {{14, "file-path-call"}},
       0,
       std::nullopt},
      // Only PciRoot(0x0) is left.
      {{"--hex", "PciRoot(0x0)/Pci(0x8,0x1"},
       {{14, "dropped-text"}},
       0,
       "02010C00D041030A00000000" + kEnd + "\n"},
      {{"--hex", "Pci(1,2)xyz"}, {{9, "dropped-text"}}, 0, std::nullopt},
      {{"--hex", "PciRoot(0x0)/Dns()/Pci(0x8,0x1)"},
       {{14, "no-node"}},
       0,
       "02010C00D041030A00000000010106000108" + kEnd + "\n"},
      {{"--node", "--hex", "Dns()"}, {{1, "no-node"}}, 1, ""},
      // "EFI/BOOT" as one file path node of 4 + 8 * 2 + 2 = 22 bytes.
      {{"--node", "--hex", "EFI/BOOT"},
       {{4, "separator"}},
       0,
       "04041600450046004900 2F0042004F004F0054000000\n"},
      {{"--node", "--hex", "Pci(0x8,0x1)/Pci(0x0,0x3)"},
       {{13, "separator"}, {13, "dropped-text"}},
       0,
       "010106000108\n"},
      // The device number 0x100 does not fit its byte: stored as 0.
      {{"--hex", "Pci(0x100,0)"}, {{5, "number"}}, 0, "010106000000" + kEnd + "\n"},
      {{"--hex", "Pci(12abc,0)"}, {{5, "number"}}, 0, std::nullopt},
      {{"--hex", "IPv4(192.168.0.256)"}, {{6, "datum"}}, 0, std::nullopt},
      {{"--hex", "VenHw({D487DDB4-008B-11D9-AFDC-001083FFCA4D},01)"},
       {{7, "datum"}},
       0,
       std::nullopt},
      // The annotated dump and -o write what they write without warnings too.
      {{"pciroot(0x0)"}, {{1, "file-path-call"}}, 0, std::nullopt},
      {{"-o", "-", "Pci(0x100,0)"}, {{5, "number"}}, 0, std::nullopt},
  };
  for (const WarningCase &Case : Cases) {
    SCOPED_TRACE(Case.Arguments.back());
    CommandRun Plain = Run(Case.Arguments);
    EXPECT_EQ(Plain.Status, Case.Status) << Plain.Err;
    EXPECT_EQ(Warnings(Plain.Err), Case.Expected) << Plain.Err;
    if (Case.Out) {
      std::string Expected = *Case.Out;
      std::erase(Expected, ' ');
      EXPECT_EQ(Plain.Out, Expected);
    }
    std::vector<std::string> Strict = {"--strict"};
    Strict.insert(Strict.end(), Case.Arguments.begin(), Case.Arguments.end());
    CommandRun Failed = Run(Strict);
    EXPECT_EQ(Failed.Status, 4) << Failed.Err;
    EXPECT_EQ(Failed.Out, Plain.Out);
    EXPECT_EQ(Failed.Err, Plain.Err);
  }
}

// The texts that say what they mean give no warning, with or without
// --strict.
TEST_F(DevpathWarningsToolTest, TextsThatSayWhatTheyMeanGiveNone) {
  for (const std::vector<std::string> &Arguments : std::vector<std::vector<std::string>>{
           {"--strict", "--hex", "PciRoot(0x0)/Pci(0x8,0x1)/\\EFI\\BOOT\\BOOTX64.EFI"},
           {"--strict", "--node", "--hex", "Uri(http://x/y)"},
           {"--strict", "--hex", "Pci( 0x1F , 7)/Ata(Secondary,Master,0)/Uart(DEFAULT,8,Even,1.5)"},
       }) {
    CommandRun Result = Run(Arguments);
    EXPECT_EQ(Result.Status, 0) << Arguments.back();
    EXPECT_EQ(Result.Err, "") << Arguments.back();
  }
}

// In a batch each warning names its line; the output lines are those of a
// batch without warnings, and --strict makes the exit status 4 once every
// line is answered.
TEST_F(DevpathWarningsToolTest, BatchWarningsNameTheirLine) {
  const std::string Input = "Pci(0x8,0x1)\npciroot(0x0)\nPci(0x100,0)\n\nPci(0,0)\n";
  const std::string Out = "010106000108" + kEnd +
                          "\n"
                          "04041E007000630069007200"
                          "6F006F0074002800300078003000290000007FFF0400\n"
                          "010106000000" +
                          kEnd + "\nnull\n010106000000" + kEnd + "\n";
  CommandRun Plain = Run({"--batch"}, Input);
  EXPECT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_EQ(Plain.Out, Out);
  EXPECT_EQ(Warnings(Plain.Err, "line 2: "),
            (std::vector<std::pair<size_t, std::string>>{{1, "file-path-call"}}));
  EXPECT_EQ(Warnings(Plain.Err, "line 3: "),
            (std::vector<std::pair<size_t, std::string>>{{5, "number"}}));
  EXPECT_EQ(TextLines(Plain.Err).size(), 2u) << Plain.Err;

  CommandRun Strict = Run({"--batch", "--strict"}, Input);
  EXPECT_EQ(Strict.Status, 4);
  EXPECT_EQ(Strict.Out, Out);
  EXPECT_EQ(Strict.Err, Plain.Err);

  CommandRun Clean = Run({"--batch", "--strict"}, "Pci(0x8,0x1)\n\n");
  EXPECT_EQ(Clean.Status, 0) << Clean.Err;
  EXPECT_EQ(Clean.Err, "");

  // A line that is not UTF-8 is an input error, which outranks a warning.
  CommandRun Bad = Run({"--batch", "--strict", "--keep-going"}, "pciroot(0x0)\n\xFF\n");
  EXPECT_EQ(Bad.Status, 2);
  EXPECT_EQ(Bad.Out,
            "04041E007000630069007200"
            "6F006F0074002800300078003000290000007FFF0400\nerror\n");
}

// A word parameter that is neither of its words nor a number names the
// words it takes and the value stored instead.
TEST_F(DevpathWarningsToolTest, AnUnknownWordNamesTheWordsItTakes) {
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"IPv4(192.168.0.1,XYZ,Static)",
       "devpath: warning: character 18: IPv4 parameter 2 (protocol) \"XYZ\" is neither a number "
       "nor one of UDP, TCP: read as 0x0 [number]\n"},
      {"Uart(115200,8,Q,1)",
       "devpath: warning: character 15: Uart parameter 3 (parity) \"Q\" is neither a parity "
       "letter (D, N, E, O, M, S) nor a number: read as 0x0 [number]\n"},
  };
  for (const auto &[Text, Err] : Cases) {
    CommandRun Result = Run({"--hex", Text});
    EXPECT_EQ(Result.Status, 0) << Text;
    EXPECT_EQ(Result.Err, Err);
  }
}
}  // namespace
