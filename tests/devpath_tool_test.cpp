// The devpath command-line tool, run as a separate process.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "command_run.h"
#include "node_test.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// Runs the devpath binary as a child process and compares its exit status, standard output and
// standard error with results written out in advance. The fixture finds the binary and makes a
// scratch directory before a test and removes the directory after it. Tests start the tool through
// Run; only the one that redirects standard output calls RunCommand itself. The expected statuses
// follow one scheme: 0 for success, 1 when a single text gives no path or node, 2 for wrong usage,
// invalid UTF-8 or a failed write. In a batch, a text without a result is answered with "null" and
// does not count as a failure.
class DevpathToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tool = BinDir() / "devpath";
    // A fatal failure in SetUp makes googletest skip the test body, so a binary that was not built
    // shows up as its path here and not as a row of puzzling status mismatches.
    ASSERT_TRUE(fs::exists(Tool)) << Tool;
    WorkDir = TestScratchDir("devpath_tool");
  }

  void TearDown() override { fs::remove_all(WorkDir); }

  CommandRun Run(const std::vector<std::string> &Arguments, const std::string &Input = "") {
    return RunCommand(Tool, Arguments, WorkDir, {.Input = Input});
  }

  fs::path Tool;
  fs::path WorkDir;
};

const std::string kDriverText = "PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)";
// The bytes of kDriverText: nodes of 12, 6 and 6 bytes and the 4-byte end node, 28 in all. Bytes 2
// and 3 of a node hold its length, low byte first. Pci(0x8,0x1) ends in 01 08 because the function
// is stored before the device.
const std::string kDriverHex = "02010C00D041030A000000000101060001080101060003007FFF0400";

TEST_F(DevpathToolTest, WritesThePathInEachFormat) {
  CommandRun Hex = Run({"--hex", kDriverText});
  EXPECT_EQ(Hex.Status, 0) << Hex.Err;
  EXPECT_EQ(Hex.Out, kDriverHex + "\n");

  CommandRun Dump = Run({kDriverText});
  EXPECT_EQ(Dump.Status, 0) << Dump.Err;
  std::vector<std::string> DumpLines = TextLines(Dump.Out);
  // Three nodes and the end node, one line for each. The size is asserted because the lines are
  // indexed below.
  ASSERT_EQ(DumpLines.size(), 4u) << Dump.Out;
  EXPECT_NE(DumpLines[0].find("type 0x02"), std::string::npos) << DumpLines[0];
  EXPECT_NE(DumpLines[0].find("subtype 0x01"), std::string::npos) << DumpLines[0];
  EXPECT_NE(DumpLines[0].find("length 12"), std::string::npos) << DumpLines[0];
  EXPECT_NE(DumpLines[0].find("02 01 0C 00 D0 41 03 0A 00 00 00 00"), std::string::npos);
  // The second node starts at offset 0x000C, right behind the 12 bytes of the first.
  EXPECT_NE(DumpLines[1].find("0x000C"), std::string::npos) << DumpLines[1];
  EXPECT_NE(DumpLines[3].find("7F FF 04 00"), std::string::npos) << DumpLines[3];

  CommandRun CArray = Run({"--c", kDriverText});
  EXPECT_EQ(CArray.Status, 0) << CArray.Err;
  EXPECT_NE(CArray.Out.find("[28] = {"), std::string::npos) << CArray.Out;
  EXPECT_NE(CArray.Out.find("0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41"), std::string::npos);
  // Checks the tail together with the closing brace, so nothing can follow the end node in the
  // array.
  EXPECT_NE(CArray.Out.find("0x7F, 0xFF, 0x04, 0x00,\n};"), std::string::npos) << CArray.Out;

  fs::path Raw = WorkDir / "path.bin";
  CommandRun File = Run({"-o", Raw.string(), kDriverText});
  EXPECT_EQ(File.Status, 0) << File.Err;
  EXPECT_EQ(File.Out, "");
  std::string Bytes = ReadTextFile(Raw);
  ASSERT_EQ(Bytes.size(), 28u);
  // The cast matters where char is signed: 0xD0 would be read as -48 and never equal 208.
  EXPECT_EQ(static_cast<unsigned char>(Bytes[4]), 0xD0);
  // The end node starts at 12 + 6 + 6 = 24.
  EXPECT_EQ(static_cast<unsigned char>(Bytes[24]), 0x7F);

  // An unknown keyword becomes a file path node: 4 bytes of header, six UTF-16 characters and a
  // terminator make 4 + 12 + 2 = 18, the 0x12 in the length. With --node no end node follows.
  CommandRun Node = Run({"--node", "--hex", "Foo(1)"});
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
  // An empty argument is a text that gives no path (status 1), while no argument at all is a usage
  // error (status 2). The last entry ends in a UTF-8 lead byte with nothing after it.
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
      // The brackets keep an empty argument visible in a failure message, as "[] ".
      Shown += "[" + Argument + "] ";
    }
    CommandRun Result = Run(Entry.Arguments);
    EXPECT_EQ(Result.Status, Entry.Status) << Shown << Result.Err;
    // A failing run has to explain itself on standard error and leave standard output empty, so a
    // caller that captures the output never takes half a result for a whole one.
    if (Entry.Status != 0) {
      EXPECT_FALSE(Result.Err.empty()) << Shown;
      EXPECT_EQ(Result.Out, "") << Shown;
    }
  }
  EXPECT_NE(Run({"--help"}).Out.find("--batch"), std::string::npos);
}

TEST_F(DevpathToolTest, BatchWritesOneLinePerInputLine) {
  // CRLF, an empty line, UTF-8 beyond the BMP, and a last line without newline.
  CommandRun Paths = Run({"--batch"},
                         "Pci(0x8,0x1)\r\n"
                         "\n"
                         "PciRoot(0x0),PciRoot(0x1)\n"
                         "Foo\xF0\x9F\x98\x80");
  EXPECT_EQ(Paths.Status, 0) << Paths.Err;
  // The carriage return leaves no trace in the first line. The comma gives two instances, parted
  // by 7F010400 and closed by 7FFF0400. U+1F600 is stored as the surrogate pair D83D DE00, so the
  // last node has 4 + 5 * 2 + 2 = 16 bytes.
  EXPECT_EQ(Paths.Out,
            "0101060001087FFF0400\n"
            "null\n"
            "02010C00D041030A000000007F01040002010C00D041030A010000007FFF0400\n"
            "0404100046006F006F003DD800DE00007FFF0400\n");

  CommandRun Nodes = Run({"--batch", "--node"}, "\xC3\xA9\nPci(1,2)\n\nDns()\n");
  // Dns() alone with --node exits with 1; here it is merely answered with "null", and the status
  // stays 0.
  EXPECT_EQ(Nodes.Status, 0) << Nodes.Err;
  EXPECT_EQ(Nodes.Out, "04040800E9000000\n010106000201\nnull\nnull\n");

  // No input means no lines, which differs from one empty line and its "null".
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
    // The bad line stands third, with valid lines on both sides, so the output shows both that
    // earlier answers are kept and that Pci(5,6) is no longer converted.
    CommandRun Result = Run({"--batch"}, "Pci(1,2)\nPci(3,4)\n" + Line + "\nPci(5,6)\n");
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
  // Keywords go in bare and with an opening parenthesis; otherwise a call would start only where
  // chance puts the two pieces side by side.
  for (const std::string &Keyword : NodeKeywords()) {
    Pieces.push_back(Keyword);
    Pieces.push_back(Keyword + "(");
  }
  const std::string Digits = "0123456789";
  const std::string Letters = "abcdefxyzABCDEFXPN";

  // The fixed seed makes a failure repeatable with the same standard library. The engine's
  // sequence is standardised, but that of the distributions is not.
  std::mt19937 Random(20240611);
  constexpr size_t kLines = 100000;
  std::string Input;
  for (size_t Line = 0; Line < kLines; Line++) {
    // Zero pieces are allowed, so empty lines occur among the input too.
    size_t Count = std::uniform_int_distribution<size_t>(0, 24)(Random);
    for (size_t Index = 0; Index < Count; Index++) {
      switch (std::uniform_int_distribution<int>(0, 3)(Random)) {
        case 0:
          Input += Digits[Random() % Digits.size()];
          break;
        case 1:
          Input += Letters[Random() % Letters.size()];
          break;
        // Takes both 2 and 3, so about half of the picks are keywords or punctuation, a quarter
        // digits and a quarter letters.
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
    CommandRun Result = Run(Arguments, Input);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    std::vector<std::string> Output = TextLines(Result.Out);
    // One answer per line: a lost, split or extra line changes the count.
    ASSERT_EQ(Output.size(), kLines);
    size_t Converted = 0;
    for (const std::string &Line : Output) {
      if (Line == "null") {
        continue;
      }
      Converted++;
      // The shortest node is its 4-byte header, hence at least 8 digits, and two digits per byte
      // make the length even.
      ASSERT_TRUE(Line.size() >= 8 && Line.size() % 2 == 0 &&
                  Line.find_first_not_of("0123456789ABCDEF") == std::string::npos)
          << Line;
    }
    // Without this floor a tool that answered "null" to everything would pass.
    EXPECT_GT(Converted, kLines / 2);
  }
}

// A usage error is one line saying what is wrong and one pointing to
// --help, never the whole help text.
TEST_F(DevpathToolTest, UsageErrorIsOneLineAndAPointerToHelp) {
  // Complaint is the text expected for the case. For a bare -o it is the long name --output, and
  // for two texts it is the second, surplus one.
  const struct {
    std::vector<std::string> Arguments;
    const char *Complaint;
  } Cases[] = {
      {{"--bogus", "Pci(0,0)"}, "--bogus"},
      {{"-o"}, "--output"},
      {{"--hex", "--c", "Pci(0,0)"}, "--hex, --c and -o exclude one another"},
      {{"--keep-going", "Pci(0,0)"}, "--keep-going goes with --batch"},
      {{"--batch", "Pci(0,0)"}, "--batch reads its texts from standard input"},
      {{}, "no TEXT given"},
      {{"Pci(0,0)", "Pci(1,1)"}, "Pci(1,1)"},
  };
  for (const auto &Case : Cases) {
    ExpectUsageError(Run(Case.Arguments), "devpath", Case.Complaint);
  }
}

// --opt=value and --opt value are one option; --version names the
// project's version as CMake sets it.
TEST_F(DevpathToolTest, OptionsTakeTheirValueEitherWay) {
  fs::path Joined = WorkDir / "joined.bin";
  fs::path Apart = WorkDir / "apart.bin";
  EXPECT_EQ(Run({"--output=" + Joined.string(), kDriverText}).Status, 0);
  EXPECT_EQ(Run({"--output", Apart.string(), kDriverText}).Status, 0);
  // The size is checked first, since two empty results would also compare equal.
  EXPECT_EQ(ReadTextFile(Joined).size(), 28u);
  EXPECT_EQ(ReadTextFile(Joined), ReadTextFile(Apart));

  std::smatch Project;
  // Has to be a named string that outlives the match, because Project holds iterators into it.
  const std::string Lists = ReadTextFile(SourceDir() / "CMakeLists.txt");
  ASSERT_TRUE(std::regex_search(Lists, Project, std::regex(R"(project\(\w+ VERSION ([0-9.]+))")));
  CommandRun Version = Run({"--version"});
  EXPECT_EQ(Version.Status, 0);
  EXPECT_EQ(Version.Out, "devpath (QuenlarSbDxe) " + Project[1].str() + "\n");
}

// "-" is standard output: the raw bytes go there, and no file is made.
TEST_F(DevpathToolTest, DashWritesTheRawBytesToStandardOutput) {
  CommandRun Raw = Run({"-o", "-", "Pci(1,2)"});
  EXPECT_EQ(Raw.Status, 0) << Raw.Err;
  // The length is given explicitly: the path contains zero bytes, and a plain C string would end
  // at the first, after three bytes.
  EXPECT_EQ(Raw.Out, std::string("\x01\x01\x06\x00\x02\x01\x7F\xFF\x04\x00", 10));
  EXPECT_FALSE(fs::exists(WorkDir / "-"));
}

// A failed write names the file (or standard output) and the reason, and
// exits with status 2 whatever was being written.
TEST_F(DevpathToolTest, WriteErrorsNameTheFileAndTheReason) {
  // The parent directory does not exist, and the tool is expected to report that, not to create
  // it.
  const std::string Missing = (WorkDir / "no-such-dir" / "path.bin").string();
  const struct {
    std::vector<std::string> Arguments;
    std::string Message;
  } Files[] = {
      {{"-o", WorkDir.string(), "Pci(1,2)"}, WorkDir.string() + ": Is a directory"},
      {{"-o", "/dev/full", "Pci(1,2)"}, "/dev/full: No space left on device"},
      {{"-o", Missing, "Pci(1,2)"}, Missing + ": No such file or directory"},
  };
  for (const auto &Case : Files) {
    CommandRun Result = Run(Case.Arguments);
    EXPECT_EQ(Result.Status, 2) << Case.Message;
    EXPECT_EQ(Result.Err, "devpath: " + Case.Message + "\n");
  }
  // One entry for each kind of output that goes to standard output. The same input is offered to
  // all of them, though --batch is the one that takes its texts from there.
  const std::vector<std::vector<std::string>> ToStandardOutput = {
      {"--hex", "Pci(1,2)"}, {"Pci(1,2)"}, {"--c", "Pci(1,2)"}, {"-o", "-", "Pci(1,2)"},
      {"--batch"},           {"--help"},   {"--version"},
  };
  for (const std::vector<std::string> &Arguments : ToStandardOutput) {
    // On Linux /dev/full opens normally and fails on writing with "No space left on device".
    // Output this short can sit in a buffer, so a tool may learn of the failure only when it
    // flushes.
    CommandRun Full =
        RunCommand(Tool, Arguments, WorkDir, {.Input = "Pci(1,2)\n", .OutputTo = "/dev/full"});
    EXPECT_EQ(Full.Status, 2) << Arguments.front();
    EXPECT_EQ(Full.Err, "devpath: standard output: No space left on device\n") << Arguments.front();
  }
}

// With --keep-going the batch converts every valid line; each bad one is
// reported with its number and gives the line "error", so output line N
// still answers input line N. The exit status says that some line was bad.
TEST_F(DevpathToolTest, KeepGoingConvertsEveryValidLine) {
  const std::string Input = "Pci(1,2)\n\xFF\nPci(3,4)\n\xC0\xAF\n\nPci(5,6)";
  CommandRun Going = Run({"--batch", "--keep-going"}, Input);
  EXPECT_EQ(Going.Status, 2);
  EXPECT_EQ(Going.Out,
            "0101060002017FFF0400\n"
            "error\n"
            "0101060004037FFF0400\n"
            "error\n"
            "null\n"
            "0101060006057FFF0400\n");
  std::vector<std::string> Complaints = TextLines(Going.Err);
  ASSERT_EQ(Complaints.size(), 2u) << Going.Err;
  EXPECT_TRUE(Complaints[0].starts_with("devpath: line 2: ")) << Complaints[0];
  EXPECT_TRUE(Complaints[1].starts_with("devpath: line 4: ")) << Complaints[1];

  CommandRun Stopping = Run({"--batch"}, Input);
  EXPECT_EQ(Stopping.Status, 2);
  EXPECT_EQ(Stopping.Out, "0101060002017FFF0400\n");

  // Lines answered with "null" are not bad lines, so the status stays 0.
  CommandRun Clean = Run({"--batch", "--keep-going", "--node"}, "Pci(1,2)\n\nDns()\n");
  EXPECT_EQ(Clean.Status, 0) << Clean.Err;
  EXPECT_EQ(Clean.Out, "010106000201\nnull\nnull\n");
}

// A batch line may hold at most 1 MiB. A longer one is an error of its
// line, as a line that is not UTF-8 is: with --keep-going it is answered
// error and the batch goes on, without it the batch stops there.
TEST_F(DevpathToolTest, BatchLineOverTheLimitIsAnErrorOfItsLine) {
  const std::string Input =
      "Pci(0x1F,0x7)\n" + std::string((1u << 20) + 1, 'x') + "\nPci(0x1F,0x7)\n";
  const std::string Message =
      "devpath: line 2: longer than 1 MiB, the limit for a line of --batch\n";
  const CommandRun Kept = Run({"--batch", "--keep-going"}, Input);
  EXPECT_EQ(Kept.Status, 2);
  EXPECT_EQ(Kept.Out, "01010600071F7FFF0400\nerror\n01010600071F7FFF0400\n");
  EXPECT_EQ(Kept.Err, Message);
  const CommandRun Stopped = Run({"--batch"}, Input);
  EXPECT_EQ(Stopped.Status, 2);
  EXPECT_EQ(Stopped.Out, "01010600071F7FFF0400\n");
  EXPECT_EQ(Stopped.Err, Message);
}

}  // namespace
