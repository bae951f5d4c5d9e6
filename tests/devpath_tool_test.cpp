// The devpath command-line tool, run as a separate process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "node_test.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string ReadFile(const fs::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

void WriteFile(const fs::path &Path, const std::string &Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Data;
}

std::string ShellQuote(const std::string &Text) {
  std::string Quoted = "'";
  for (char Character : Text) {
    Quoted += Character == '\'' ? std::string("'\\''") : std::string(1, Character);
  }
  return Quoted + "'";
}

std::vector<std::string> Lines(const std::string &Text) {
  std::vector<std::string> Result;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    Result.push_back(Line);
  }
  return Result;
}

class DevpathToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *BinDir = std::getenv("QUENLAR_BIN_DIR");
    ASSERT_NE(BinDir, nullptr) << "QUENLAR_BIN_DIR is not set";
    Tool = fs::path(BinDir) / "devpath";
    ASSERT_TRUE(fs::exists(Tool)) << Tool;
    const auto *Info = ::testing::UnitTest::GetInstance()->current_test_info();
    WorkDir = fs::path(::testing::TempDir()) /
              (std::string("devpath_tool_") + Info->name() + "_" + std::to_string(::getpid()));
    fs::create_directories(WorkDir);
  }

  void TearDown() override { fs::remove_all(WorkDir); }

  ToolRun Run(const std::vector<std::string> &Arguments, const std::string &Input = "") {
    WriteFile(WorkDir / "stdin", Input);
    std::string Command = ShellQuote(Tool.string());
    for (const std::string &Argument : Arguments) {
      Command += " " + ShellQuote(Argument);
    }
    Command += " <" + ShellQuote((WorkDir / "stdin").string()) + " >" +
               ShellQuote((WorkDir / "stdout").string()) + " 2>" +
               ShellQuote((WorkDir / "stderr").string());
    int Raw = std::system(Command.c_str());
    ToolRun Result;
    Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
    Result.Out = ReadFile(WorkDir / "stdout");
    Result.Err = ReadFile(WorkDir / "stderr");
    return Result;
  }

  fs::path Tool;
  fs::path WorkDir;
};

const std::string kDriverText = "PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)";
const std::string kDriverHex = "02010C00D041030A000000000101060001080101060003007FFF0400";

TEST_F(DevpathToolTest, WritesThePathInEachFormat) {
  ToolRun Hex = Run({"--hex", kDriverText});
  EXPECT_EQ(Hex.Status, 0) << Hex.Err;
  EXPECT_EQ(Hex.Out, kDriverHex + "\n");

  ToolRun Dump = Run({kDriverText});
  EXPECT_EQ(Dump.Status, 0) << Dump.Err;
  std::vector<std::string> DumpLines = Lines(Dump.Out);
  ASSERT_EQ(DumpLines.size(), 4u) << Dump.Out;
  EXPECT_NE(DumpLines[0].find("type 0x02"), std::string::npos) << DumpLines[0];
  EXPECT_NE(DumpLines[0].find("subtype 0x01"), std::string::npos) << DumpLines[0];
  EXPECT_NE(DumpLines[0].find("length 12"), std::string::npos) << DumpLines[0];
  EXPECT_NE(DumpLines[0].find("02 01 0C 00 D0 41 03 0A 00 00 00 00"), std::string::npos);
  EXPECT_NE(DumpLines[1].find("0x000C"), std::string::npos) << DumpLines[1];
  EXPECT_NE(DumpLines[3].find("7F FF 04 00"), std::string::npos) << DumpLines[3];

  ToolRun CArray = Run({"--c", kDriverText});
  EXPECT_EQ(CArray.Status, 0) << CArray.Err;
  EXPECT_NE(CArray.Out.find("[28] = {"), std::string::npos) << CArray.Out;
  EXPECT_NE(CArray.Out.find("0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41"), std::string::npos);
  EXPECT_NE(CArray.Out.find("0x7F, 0xFF, 0x04, 0x00,\n};"), std::string::npos) << CArray.Out;

  fs::path Raw = WorkDir / "path.bin";
  ToolRun File = Run({"-o", Raw.string(), kDriverText});
  EXPECT_EQ(File.Status, 0) << File.Err;
  EXPECT_EQ(File.Out, "");
  std::string Bytes = ReadFile(Raw);
  ASSERT_EQ(Bytes.size(), 28u);
  EXPECT_EQ(static_cast<unsigned char>(Bytes[4]), 0xD0);
  EXPECT_EQ(static_cast<unsigned char>(Bytes[24]), 0x7F);

  ToolRun Node = Run({"--node", "--hex", "Foo(1)"});
  EXPECT_EQ(Node.Status, 0) << Node.Err;
  EXPECT_EQ(Node.Out,
            "04041200"
            "46006F006F00280031002900"
            "0000\n");
}

TEST_F(DevpathToolTest, ExitStatusSaysWhatWentWrong) {
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
  };
  const std::vector<Case> Cases = {
      {{"--help"}, 0},
      {{""}, 1},
      {{"MediaPath(4,ABCD)"}, 1},
      {{"--node", "Dns()"}, 1},
      {{}, 2},
      {{"--bogus", "Pci(0,0)"}, 2},
      {{"--hex", "--c", "Pci(0,0)"}, 2},
      {{"Pci(0,0)", "Pci(1,1)"}, 2},
      {{"--batch", "Pci(0,0)"}, 2},
      {{"--batch", "--hex"}, 2},
      {{"-o"}, 2},
      {{"Foo\xC3"}, 2},
  };
  for (const Case &Entry : Cases) {
    std::string Shown;
    for (const std::string &Argument : Entry.Arguments) {
      Shown += "[" + Argument + "] ";
    }
    ToolRun Result = Run(Entry.Arguments);
    EXPECT_EQ(Result.Status, Entry.Status) << Shown << Result.Err;
    if (Entry.Status != 0) {
      EXPECT_FALSE(Result.Err.empty()) << Shown;
      EXPECT_EQ(Result.Out, "") << Shown;
    }
  }
  EXPECT_NE(Run({"--help"}).Out.find("--batch"), std::string::npos);
}

TEST_F(DevpathToolTest, BatchWritesOneLinePerInputLine) {
  // CRLF, an empty line, UTF-8 beyond the BMP, and a last line without newline.
  ToolRun Paths = Run({"--batch"},
                      "Pci(0x8,0x1)\r\n"
                      "\n"
                      "PciRoot(0x0),PciRoot(0x1)\n"
                      "Foo\xF0\x9F\x98\x80");
  EXPECT_EQ(Paths.Status, 0) << Paths.Err;
  EXPECT_EQ(Paths.Out,
            "0101060001087FFF0400\n"
            "null\n"
            "02010C00D041030A000000007F01040002010C00D041030A010000007FFF0400\n"
            "0404100046006F006F003DD800DE00007FFF0400\n");

  ToolRun Nodes = Run({"--batch", "--node"}, "\xC3\xA9\nPci(1,2)\n\nDns()\n");
  EXPECT_EQ(Nodes.Status, 0) << Nodes.Err;
  EXPECT_EQ(Nodes.Out, "04040800E9000000\n010106000201\nnull\nnull\n");

  EXPECT_EQ(Run({"--batch"}, "").Out, "");
}

TEST_F(DevpathToolTest, InvalidUtf8StopsTheBatchAfterWhatWasConverted) {
  const std::vector<std::string> Invalid = {
      "bad\xC3\x28",       // continuation byte missing
      "\xC0\xAF",          // overlong "/"
      "\xED\xA0\x80",      // an encoded surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xFF",              // no lead byte
      "Pci(1,2)\xE2\x82",  // cut short by the line end
  };
  for (const std::string &Line : Invalid) {
    ToolRun Result = Run({"--batch"}, "Pci(1,2)\nPci(3,4)\n" + Line + "\nPci(5,6)\n");
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "0101060002017FFF0400\n0101060004037FFF0400\n");
    EXPECT_NE(Result.Err.find("line 3"), std::string::npos) << Result.Err;
  }
}

// Random mixes of keywords, parentheses, separators, digits and letters: every
// line gets exactly one answer, and the tool's own pool check after each
// conversion proves that none leaks.
TEST_F(DevpathToolTest, BatchSurvivesRandomText) {
  std::vector<std::string> Pieces = {"(", ")", ",", "/", "0x", " ", ".", ":", "-", "{", "}"};
  for (const std::string &Keyword : NodeKeywords()) {
    Pieces.push_back(Keyword);
    Pieces.push_back(Keyword + "(");
  }
  const std::string Digits = "0123456789";
  const std::string Letters = "abcdefxyzABCDEFXPN";

  std::mt19937 Random(20240611);
  constexpr size_t kLines = 100000;
  std::string Input;
  for (size_t Line = 0; Line < kLines; Line++) {
    size_t Count = std::uniform_int_distribution<size_t>(0, 24)(Random);
    for (size_t Index = 0; Index < Count; Index++) {
      switch (std::uniform_int_distribution<int>(0, 3)(Random)) {
        case 0:
          Input += Digits[Random() % Digits.size()];
          break;
        case 1:
          Input += Letters[Random() % Letters.size()];
          break;
        default:
          Input += Pieces[Random() % Pieces.size()];
          break;
      }
    }
    Input += '\n';
  }

  for (bool Node : {false, true}) {
    std::vector<std::string> Arguments = {"--batch"};
    if (Node) {
      Arguments.push_back("--node");
    }
    ToolRun Result = Run(Arguments, Input);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    std::vector<std::string> Output = Lines(Result.Out);
    ASSERT_EQ(Output.size(), kLines);
    size_t Converted = 0;
    for (const std::string &Line : Output) {
      if (Line == "null") {
        continue;
      }
      Converted++;
      ASSERT_TRUE(Line.size() >= 8 && Line.size() % 2 == 0 &&
                  Line.find_first_not_of("0123456789ABCDEF") == std::string::npos)
          << Line;
    }
    EXPECT_GT(Converted, kLines / 2);
  }
}

}  // namespace
