// devpath --decode: binary device paths, laid out by hand, read as
// hexadecimal arguments, hexadecimal on standard input or raw files, as
// text or as the fields view, alone or one line at a time; and the
// encoding dump, which shows each node's text beside its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_run.h"
#include "test_bytes.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

class DevpathDecodeToolTest : public ::testing::Test {
 protected:
  void SetUp() override { WorkDir = TestScratchDir("devpath_decode_tool"); }
  void TearDown() override { fs::remove_all(WorkDir); }

  CommandRun Run(const std::vector<std::string> &Arguments, const std::string &Input = "") {
    return RunCommand(BinDir() / "devpath", Arguments, WorkDir, {.Input = Input});
  }

  // A file in the scratch directory holding the bytes of Hex.
  std::string RawFile(const std::string &Name, const std::string &Hex) {
    const ByteVector Bytes = HexBytes(Hex);
    WriteTextFile(WorkDir / Name, std::string(Bytes.begin(), Bytes.end()));
    return (WorkDir / Name).string();
  }

  fs::path WorkDir;
};

const std::string kPciRoot0 = "02 01 0C 00 D0 41 03 0A 00 00 00 00";
const std::string kPciRoot1 = "02 01 0C 00 D0 41 03 0A 01 00 00 00";
const std::string kPci81 = "01 01 06 00 01 08";
const std::string kPci03 = "01 01 06 00 03 00";
const std::string kEndInstance = "7F 01 04 00";
const std::string kEnd = "7F FF 04 00";
// PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3): nodes at +0, +12, +18, the end
// node at +24.
const std::string kDriver = kPciRoot0 + " " + kPci81 + " " + kPci03 + " " + kEnd;
const std::string kDriverText = "PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)";
// \A, a line feed, B: a file path node of 4 + 4 * 2 + 2 = 14 bytes.
const std::string kLineFeedFile = "04 04 0E 00 5C 00 41 00 0A 00 42 00 00 00 " + kEnd;

// "0201..." in the lines of xxd -p: 60 digits a line.
std::string XxdLines(const std::string &Hex) {
  std::string Digits = Hex;
  std::erase(Digits, ' ');
  std::string Out;
  for (size_t At = 0; At < Digits.size(); At += 60) {
    Out += Digits.substr(At, 60) + "\n";
  }
  return Out;
}

TEST_F(DevpathDecodeToolTest, DecodesFromEveryInput) {
  const std::string Raw = RawFile("path.bin", kDriver);
  const ByteVector Bytes = HexBytes(kDriver);
  const std::string RawBytes(Bytes.begin(), Bytes.end());
  const struct {
    std::vector<std::string> Arguments;
    std::string Input;
  } Cases[] = {
      {{"--decode", kDriver}, ""},
      {{"--decode", XxdLines(kDriver + " " + kDriver).substr(0, 56) + "\n"}, ""},
      {{"--decode", "02010c00d041030a000000000101060001080101060003007fff0400"}, ""},
      {{"--decode"}, XxdLines(kDriver)},
      {{"--decode", "-i", Raw}, ""},
      {{"--decode", "--input=" + Raw}, ""},
      {{"--decode", "-i", "-"}, RawBytes},
      {{"--decode", "--"}, kDriver},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Arguments.back());
    CommandRun Result = Run(Case.Arguments, Case.Input);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Out, kDriverText + "\n");
    EXPECT_EQ(Result.Err, "");
  }
  const struct {
    std::vector<std::string> Arguments;
    std::string Text;
  } Texts[] = {
      {{"--decode", kPciRoot0 + kEndInstance + kPciRoot1 + kEnd}, "PciRoot(0x0),PciRoot(0x1)"},
      {{"--decode", kEnd}, "/"},
      {{"--decode", "--node", kPci81}, "Pci(0x8,0x1)"},
      // The text as it is, line feed included.
      {{"--decode", kLineFeedFile}, "\\A\nB"},
  };
  for (const auto &Case : Texts) {
    CommandRun Result = Run(Case.Arguments);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Out, Case.Text + "\n");
  }
}

TEST_F(DevpathDecodeToolTest, FieldsShowEachNode) {
  const std::string Raw = RawFile("path.bin", kDriver);
  for (const std::vector<std::string> &Arguments : std::vector<std::vector<std::string>>{
           {"--decode", "--fields", kDriver}, {"--fields", "--decode", "-i", Raw}}) {
    CommandRun Result = Run(Arguments);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    std::vector<std::string> Lines = TextLines(Result.Out);
    ASSERT_EQ(Lines.size(), 4u) << Result.Out;
    EXPECT_TRUE(Lines[0].starts_with("+0 PciRoot  ")) << Lines[0];
    EXPECT_NE(Lines[0].find(" UID=0x0"), std::string::npos) << Lines[0];
    EXPECT_EQ(Lines[1], "+12 Pci  Function=0x1 Device=0x8");
    EXPECT_EQ(Lines[2], "+18 Pci  Function=0x3 Device=0x0");
    EXPECT_EQ(Lines[3], "+24 End");
  }
  CommandRun Node = Run({"--decode", "--fields", "--node"}, kPci81);
  EXPECT_EQ(Node.Status, 0) << Node.Err;
  EXPECT_EQ(Node.Out, "+0 Pci  Function=0x1 Device=0x8\n");
  // The fields view quotes strings, a line feed as \x0A.
  CommandRun File = Run({"--decode", "--fields", kLineFeedFile});
  EXPECT_EQ(File.Status, 0) << File.Err;
  EXPECT_EQ(File.Out, "+0 FilePath  PathName=\"\\A\\x0AB\"\n+14 End\n");
}

// Bytes that are no well-formed path: exit status 2, nothing on standard
// output, and a message naming the input and the byte offset.
TEST_F(DevpathDecodeToolTest, IllFormedInputNamesTheByteOffset) {
  const struct {
    std::string Hex;
    std::string Complaint;
  } Cases[] = {
      {kPciRoot0 + " 01 01 02 00", "node at +12 has Length 2, below 4"},
      {kPciRoot0 + " 01 01 07 00 01 08", "node at +12 has Length 7, past the end"},
      {kPciRoot0, "no end node: the input ends at +12"},
      {kPciRoot0 + " 7F FF", "no end node: the input ends at +12 inside a node header"},
      {kDriver + " 00", "1 byte after the end node at +24"},
      {"7F FF 05 00", "end node at +0 has Length 5, not 4"},
      {"04 04 08 00 41 00 42 00 " + kEnd, "file path node at +0 does not end with a zero"},
      {"", "no end node: the input ends at +0"},
      {"02 01 ZZ", "character 7 of the hexadecimal text is no hexadecimal digit"},
      {"02 01 0", "odd number of digits: character 7 has no partner"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Hex);
    CommandRun Argument = Run({"--decode", Case.Hex});
    EXPECT_EQ(Argument.Status, 2);
    EXPECT_EQ(Argument.Out, "");
    EXPECT_TRUE(Argument.Err.starts_with("devpath: HEX: ")) << Argument.Err;
    EXPECT_NE(Argument.Err.find(Case.Complaint), std::string::npos) << Argument.Err;
    EXPECT_EQ(TextLines(Argument.Err).size(), 1u) << Argument.Err;
    CommandRun Stdin = Run({"--decode"}, Case.Hex);
    EXPECT_EQ(Stdin.Status, 2);
    EXPECT_TRUE(Stdin.Err.starts_with("devpath: standard input: ")) << Stdin.Err;
    EXPECT_NE(Stdin.Err.find(Case.Complaint), std::string::npos) << Stdin.Err;
  }
  const std::string Raw = RawFile("short.bin", kPciRoot0 + " 01 01 02 00");
  CommandRun File = Run({"--decode", "-i", Raw});
  EXPECT_EQ(File.Status, 2);
  EXPECT_EQ(File.Err, "devpath: " + Raw + ": node at +12 has Length 2, below 4\n");
  const std::string Missing = (WorkDir / "missing.bin").string();
  CommandRun Absent = Run({"--decode", "-i", Missing});
  EXPECT_EQ(Absent.Status, 2);
  EXPECT_EQ(Absent.Err, "devpath: " + Missing + ": No such file or directory\n");
}

// One answer per input line; a bad line is answered "error", named with its
// number and its byte offset, and the batch goes on. Exit status 2 when any
// line was answered error.
TEST_F(DevpathDecodeToolTest, BatchAnswersEveryLine) {
  CommandRun Mixed = Run({"--decode", "--batch"}, kPciRoot0 + " " + kEnd +
                                                      "\n"
                                                      "01 01 02 00 7F FF 04 00\n"
                                                      "\n" +
                                                      kPci81 + kEnd +
                                                      "\r\n"
                                                      "zz\n" +
                                                      kEnd);
  EXPECT_EQ(Mixed.Status, 2);
  EXPECT_EQ(Mixed.Out, "PciRoot(0x0)\nerror\nerror\nPci(0x8,0x1)\nerror\n/\n");
  EXPECT_EQ(TextLines(Mixed.Err),
            (std::vector<std::string>{
                "devpath: line 2: node at +0 has Length 2, below 4",
                "devpath: line 3: no end node: the input ends at +0",
                "devpath: line 5: character 1 of the hexadecimal text is no hexadecimal digit"}));

  CommandRun Clean = Run({"--decode", "--batch", "--keep-going"}, kDriver + "\n" + kEnd + "\n");
  EXPECT_EQ(Clean.Status, 0) << Clean.Err;
  EXPECT_EQ(Clean.Out, kDriverText + "\n/\n");
  EXPECT_EQ(Run({"--decode", "--batch"}, "").Out, "");

  CommandRun Nodes = Run({"--decode", "--batch", "--node"}, kPci81 + "\n" + kPci81 + " 00\n");
  EXPECT_EQ(Nodes.Status, 2);
  EXPECT_EQ(Nodes.Out, "Pci(0x8,0x1)\nerror\n");
  EXPECT_TRUE(Nodes.Err.starts_with("devpath: line 2: ")) << Nodes.Err;

  // With --fields, each answer is a paragraph: the node lines, an empty line.
  CommandRun Fields = Run({"--decode", "--batch", "--fields"}, kPci81 + kEnd + "\n0101\n");
  EXPECT_EQ(Fields.Status, 2);
  EXPECT_EQ(Fields.Out, "+0 Pci  Function=0x1 Device=0x8\n+6 End\n\nerror\n\n");
}

// A decoded text that holds a line break cannot stand on one batch line:
// the line is answered error, and the same bytes decode alone.
TEST_F(DevpathDecodeToolTest, BatchRefusesATextThatBreaksItsLine) {
  const std::string Separator = "04 04 0E 00 5C 00 41 00 28 20 42 00 00 00 " + kEnd;
  CommandRun Batch =
      Run({"--decode", "--batch"}, kLineFeedFile + "\n" + Separator + "\n" + kPci81 + kEnd + "\n");
  EXPECT_EQ(Batch.Status, 2);
  EXPECT_EQ(Batch.Out, "error\nerror\nPci(0x8,0x1)\n");
  std::vector<std::string> Complaints = TextLines(Batch.Err);
  ASSERT_EQ(Complaints.size(), 2u) << Batch.Err;
  EXPECT_TRUE(
      Complaints[0].starts_with("devpath: line 1: character 3 of the decoded text ends a "
                                "line"))
      << Complaints[0];
  EXPECT_TRUE(Complaints[1].starts_with("devpath: line 2: character 3 ")) << Complaints[1];
  CommandRun Alone = Run({"--decode", Separator});
  EXPECT_EQ(Alone.Status, 0) << Alone.Err;
  EXPECT_EQ(Alone.Out, "\\A\u2028B\n");
}

// What the decoder writes, the converter reads back to the same bytes, here
// through the tool: text, bytes, text, bytes.
TEST_F(DevpathDecodeToolTest, DecodedTextsEncodeToTheSameBytes) {
  const std::string Texts =
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
      "HD(1,GPT,D487DDB4-008B-11D9-AFDC-001083FFCA4D,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI\n"
      "Uart(115200,8,N,1)\n"
      "PciRoot(0x0)/Pci(0x1C,0x0)/MAC(001122334455,0x1)/IPv4(192.168.0.1)\n"
      "PciRoot(0x0),PciRoot(0x1)\n"
      "VenHw(D487DDB4-008B-11D9-AFDC-001083FFCA4D,0102)\n"
      "Acpi(PNP0A03,0)/USB(0x2,0x0)/UsbClass(0x1234,0x5678,0x3,0x1,0x1)\n"
      "pciroot(0x0)/Foo(1)/EFI\n"
      "Msg(200,0102)/Path(0x30,0x2,ABCD)\n";
  CommandRun Bytes = Run({"--batch"}, Texts);
  ASSERT_EQ(Bytes.Status, 0) << Bytes.Err;
  CommandRun Decoded = Run({"--decode", "--batch"}, Bytes.Out);
  ASSERT_EQ(Decoded.Status, 0) << Decoded.Err;
  EXPECT_EQ(TextLines(Decoded.Out).size(), TextLines(Texts).size());
  CommandRun Again = Run({"--batch"}, Decoded.Out);
  EXPECT_EQ(Again.Status, 0) << Again.Err;
  EXPECT_EQ(Again.Out, Bytes.Out);
  // No warning, but for the file paths that look like calls, which the
  // bytes hold as such.
  for (const std::string &Line : TextLines(Again.Err)) {
    EXPECT_TRUE(Line.starts_with("devpath: line 7: warning: ")) << Line;
    EXPECT_TRUE(Line.ends_with(" [file-path-call]")) << Line;
  }
}

// The encoding dump: each node's text two blanks after its bytes, control
// characters as \xNN; the end node has none.
TEST_F(DevpathDecodeToolTest, DumpShowsEachNodesTextBesideItsBytes) {
  const struct {
    std::vector<std::string> Arguments;
    std::vector<std::string> Ends;
  } Cases[] = {
      {{kDriverText},
       {"00 00 00 00  PciRoot(0x0)", "01 01 06 00 01 08  Pci(0x8,0x1)",
        "01 01 06 00 03 00  Pci(0x0,0x3)", "length 4     7F FF 04 00"}},
      {{"PciRoot(0x0),PciRoot(0x1)"},
       {"00 00 00 00  PciRoot(0x0)", "7F 01 04 00  ,", "01 00 00 00  PciRoot(0x1)", "7F FF 04 00"}},
      {{"\\A\nB"}, {"42 00 00 00  \\A\\x0AB", "7F FF 04 00"}},
      {{"--node", "Pci(0x8,0x1)"}, {"01 01 06 00 01 08  Pci(0x8,0x1)"}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Arguments.back());
    CommandRun Dump = Run(Case.Arguments);
    EXPECT_EQ(Dump.Status, 0) << Dump.Err;
    std::vector<std::string> Lines = TextLines(Dump.Out);
    ASSERT_EQ(Lines.size(), Case.Ends.size()) << Dump.Out;
    for (size_t Index = 0; Index < Lines.size(); Index++) {
      EXPECT_TRUE(Lines[Index].ends_with(Case.Ends[Index])) << Lines[Index];
    }
  }
}

// The decoding options refuse what does not go with them, in one line and a
// pointer to --help.
TEST_F(DevpathDecodeToolTest, OptionsThatDoNotGoTogetherAreUsageErrors) {
  const struct {
    std::vector<std::string> Arguments;
    const char *Complaint;
  } Cases[] = {
      {{"--decode", "--hex", "00"}, "--hex goes with encoding or --load-option"},
      {{"--decode", "-o", "x", "00"}, "-o goes with encoding or --load-option"},
      {{"--decode", "--c", "00"}, "--c goes with encoding"},
      {{"--decode", "--strict", "00"}, "--strict goes with encoding or --load-option"},
      {{"--decode", "--efivarfs", "00"}, "--efivarfs goes with --decode-load-option or"},
      {{"--decode", "-i", "x", "00"}, "-i FILE and HEX exclude one another"},
      {{"--decode", "--batch", "00"}, "--decode --batch reads its hexadecimal lines"},
      {{"--decode", "--batch", "-i", "x"}, "--decode --batch reads its hexadecimal lines"},
      {{"--decode", "--keep-going", "00"}, "--keep-going goes with --batch"},
      {{"--decode", "--decode-load-option"}, "--decode, --decode-load-option and --load-option"},
      {{"--fields", "Pci(0,0)"}, "--fields goes with --decode"},
      {{"-i", "x", "Pci(0,0)"}, "-i goes with --decode or --decode-load-option"},
      {{"--decode", "-i"}, "--input"},
  };
  for (const auto &Case : Cases) {
    ExpectUsageError(Run(Case.Arguments), "devpath", Case.Complaint);
  }
}

// The bytes to decode may be at most 4 MiB, from a file or from standard
// input, so a device without end is refused as soon as it passes that; a
// directory is named with the system's reason.
TEST_F(DevpathDecodeToolTest, InputsPastTheLimitOrNoFilesAreNamedWithTheReason) {
  struct Case {
    std::vector<std::string> Arguments;
    std::string Input;
    std::string Message;
  };
  const std::string Dir = WorkDir.string();
  const std::string Limit = "more than 4 MiB, the limit for an input to decode";
  const Case Cases[] = {
      {{"--decode", "-i", "/dev/zero"}, "", "/dev/zero: " + Limit},
      {{"--decode-load-option", "-i", "/dev/zero"}, "", "/dev/zero: " + Limit},
      {{"--decode"}, std::string((4u << 20) + 1, '0'), "standard input: " + Limit},
      {{"--decode", "-i", "-"}, std::string((4u << 20) + 1, '0'), "standard input: " + Limit},
      {{"--decode", "-i", Dir}, "", Dir + ": Is a directory"},
      {{"--decode-load-option", "-i", Dir}, "", Dir + ": Is a directory"},
  };
  for (const Case &Each : Cases) {
    const CommandRun Refused = Run(Each.Arguments, Each.Input);
    EXPECT_EQ(Refused.Status, 2) << Each.Message;
    EXPECT_EQ(Refused.Out, "") << Each.Message;
    EXPECT_EQ(Refused.Err, "devpath: " + Each.Message + "\n");
  }
}

// A batch line may hold at most 1 MiB: a longer one is answered error and
// named, and the batch goes on with the next line.
TEST_F(DevpathDecodeToolTest, BatchAnswersALineOverTheLimitWithError) {
  const std::string Path = "01010600071F7FFF0400\n";  // Pci(0x1F,0x7)
  const CommandRun Result =
      Run({"--decode", "--batch"}, Path + std::string((1u << 20) + 1, '0') + "\n" + Path);
  EXPECT_EQ(Result.Status, 2);
  EXPECT_EQ(Result.Out, "Pci(0x1F,0x7)\nerror\nPci(0x1F,0x7)\n");
  EXPECT_EQ(Result.Err, "devpath: line 2: longer than 1 MiB, the limit for a line of --batch\n");
  // A line of exactly 1 MiB is read, and answered for what it holds: 512 Ki
  // zero bytes, a node of type 0 and length 0.
  const CommandRun AtLimit = Run({"--decode", "--batch"}, std::string(1u << 20, '0') + "\n" + Path);
  EXPECT_EQ(AtLimit.Out, "error\nPci(0x1F,0x7)\n");
  EXPECT_EQ(AtLimit.Err.find("the limit for a line"), std::string::npos) << AtLimit.Err;
}

}  // namespace
