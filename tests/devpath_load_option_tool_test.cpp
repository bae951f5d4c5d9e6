// devpath --load-option and --decode-load-option: EFI_LOAD_OPTION records
// built by the tool and checked byte by byte against the layout (UINT32
// Attributes, UINT16 FilePathListLength, the zero-ended UTF-16 Description,
// the FilePathList, the OptionalData), a Boot#### variable laid out by hand
// and read from an xxd -p dump, and the clear errors of bad records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_run.h"
#include "test_bytes.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// Runs the devpath binary as a separate process and compares its exit status, standard output and
// error text with records written out as hexadecimal text. The fixture gives each test a scratch
// directory for the tool's files, and Run passes the arguments and optional input on. The building
// test and the decoding test share the same notation: Digits turns a constant into the form that
// --hex prints, RawBytes into the bytes that a file holds. The later tests feed broken records and
// conflicting options from tables and expect an error with nothing on standard output.
class DevpathLoadOptionToolTest : public ::testing::Test {
 protected:
  void SetUp() override { WorkDir = TestScratchDir("devpath_load_option_tool"); }
  // GoogleTest also calls this after a failed ASSERT, so files written by a test don't outlive it.
  void TearDown() override { fs::remove_all(WorkDir); }

  CommandRun Run(const std::vector<std::string> &Arguments, const std::string &Input = "") {
    return RunCommand(BinDir() / "devpath", Arguments, WorkDir, {.Input = Input});
  }

  fs::path WorkDir;
};

// Drops spaces only and keeps the case of the letters, so the constants need the upper-case digits
// that the tool prints.
std::string Digits(std::string Hex) {
  std::erase(Hex, ' ');
  return Hex;
}

// Built from an iterator pair, so the many zero bytes of a record stay in the string; a C string
// would end at the first one.
std::string RawBytes(const std::string &Hex) {
  const ByteVector Bytes = HexBytes(Hex);
  return {Bytes.begin(), Bytes.end()};
}

// PciRoot(0x0)/Pci(0x8,0x1)/\A.EFI: 12 + 6 + 18 + 4 = 40 bytes.
const std::string kPathText = "PciRoot(0x0)/Pci(0x8,0x1)/\\A.EFI";
// Must stay above kLinux, which copies it while the file's constants are initialized in order of
// definition. Each node starts with type, subtype and a little-endian length that counts this
// 4-byte header: the file path has 4 + 7 * 2 = 18 bytes, written 12 00. The PCI node stores the
// function before the device, so Pci(0x8,0x1) ends in 01 08.
const std::string kPath =
    "02 01 0C 00 D0 41 03 0A 00 00 00 00"                     // PciRoot(0x0)
    " 01 01 06 00 01 08"                                      // Pci(0x8,0x1)
    " 04 04 12 00 5C 00 41 00 2E 00 45 00 46 00 49 00 00 00"  // \A.EFI
    " 7F FF 04 00";                                           // end of path

// "Linux", ACTIVE | HIDDEN | CATEGORY_APP, that path and the UTF-16 text
// "quiet" with its zero as optional data.
const std::string kLinux =
    "09 01 00 00"                           // Attributes
    " 28 00"                                // FilePathListLength 40
    " 4C 00 69 00 6E 00 75 00 78 00 00 00"  // "Linux"
    " " +
    kPath + " 71 00 75 00 69 00 65 00 74 00 00 00";  // "quiet"

TEST_F(DevpathLoadOptionToolTest, BuildsTheLayout) {
  // 0x109 is 0x1 + 0x8 + 0x100, stored little-endian as 09 01 00 00. The optional data carries its
  // own zero character, which is part of the expected record.
  const std::vector<std::string> Linux = {"--load-option",   "Linux",
                                          "--attributes",    "0x109",
                                          "--optional-data", "71 00 75 00 69 00 65 00 74 00 00 00"};
  // Copies the shared options on each call, so no variant sees another's additions; the path text
  // comes last in each list.
  auto With = [&](std::vector<std::string> More) {
    std::vector<std::string> Arguments = Linux;
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    return Arguments;
  };
  CommandRun Hex = Run(With({"--hex", kPathText}));
  EXPECT_EQ(Hex.Status, 0) << Hex.Err;
  EXPECT_EQ(Hex.Out, Digits(kLinux) + "\n");

  // NON_VOLATILE, BOOTSERVICE_ACCESS and RUNTIME_ACCESS before the record.
  CommandRun Efivarfs = Run(With({"--efivarfs", "--hex", kPathText}));
  EXPECT_EQ(Efivarfs.Out, Digits("07 00 00 00 " + kLinux) + "\n");

  const fs::path Raw = WorkDir / "Boot0001.bin";
  CommandRun File = Run(With({"-o", Raw.string(), "--efivarfs", kPathText}));
  EXPECT_EQ(File.Status, 0) << File.Err;
  // With -o the record goes to the file alone, as raw bytes without the newline that --hex adds.
  EXPECT_EQ(File.Out, "");
  EXPECT_EQ(ReadTextFile(Raw), RawBytes("07 00 00 00 " + kLinux));
  // A file name of "-" sends the same raw bytes to standard output, again with no newline after
  // them.
  EXPECT_EQ(Run(With({"-o", "-", kPathText})).Out, RawBytes(kLinux));

  CommandRun Report = Run(With({kPathText}));
  EXPECT_EQ(Report.Status, 0) << Report.Err;
  // Without --hex or -o the tool prints a readable report. Optional data that reads as UTF-16 text
  // appears twice, as digits and as text.
  EXPECT_EQ(TextLines(Report.Out),
            (std::vector<std::string>{"attributes: 0x00000109 ACTIVE HIDDEN CATEGORY_APP",
                                      "description: Linux", "path 1: " + kPathText,
                                      "optional data: 710075006900650074000000",
                                      "optional data as text: quiet"}));

  // Default attributes: ACTIVE; no optional data; two instances in one
  // path (12 + 4 + 12 + 4 = 32 bytes).
  CommandRun Plain = Run({"--load-option", "A", "--hex", "PciRoot(0x0),PciRoot(0x1)"});
  EXPECT_EQ(Plain.Status, 0) << Plain.Err;
  // The two paths differ from a single one in the node between them: 7F 01 ends an instance, 7F FF
  // ends the whole list. The length 20 00 covers both, 32 bytes.
  EXPECT_EQ(Plain.Out, Digits("01 00 00 00 20 00 41 00 00 00"
                              " 02 01 0C 00 D0 41 03 0A 00 00 00 00 7F 01 04 00"
                              " 02 01 0C 00 D0 41 03 0A 01 00 00 00 7F FF 04 00") +
                           "\n");
  CommandRun Instances = Run({"--load-option", "A", "PciRoot(0x0),PciRoot(0x1)"});
  // The category is a field of its own within the attributes, and its value zero is named
  // CATEGORY_BOOT, so it shows up although only ACTIVE is set. No optional data lines follow, as
  // none was given.
  EXPECT_EQ(TextLines(Instances.Out),
            (std::vector<std::string>{"attributes: 0x00000001 ACTIVE CATEGORY_BOOT",
                                      "description: A", "path 1, instance 1: PciRoot(0x0)",
                                      "path 1, instance 2: PciRoot(0x1)"}));
}

// A Boot#### variable as efivarfs gives it, laid out by hand: the 4-byte
// variable attributes, then the load option "Disk" for
// HD(1,GPT,D487DDB4-008B-11D9-AFDC-001083FFCA4D,0x800,0x100000)/
// \EFI\BOOT\BOOTX64.EFI.
const std::string kDiskPath =
    "04 01 2A 00"                                       // HD: 42 bytes
    " 01 00 00 00"                                      // partition 1
    " 00 08 00 00 00 00 00 00"                          // start 0x800
    " 00 00 10 00 00 00 00 00"                          // size 0x100000
    " B4 DD 87 D4 8B 00 D9 11 AF DC 00 10 83 FF CA 4D"  // the GUID, mixed endian
    " 02 02"                                            // GPT, GUID signature
    " 04 04 30 00"                                      // file path: 4 + 22 * 2 = 48 bytes
    " 5C 00 45 00 46 00 49 00 5C 00 42 00 4F 00 4F 00 54 00 5C 00"              // "\EFI\BOOT\"
    " 42 00 4F 00 4F 00 54 00 58 00 36 00 34 00 2E 00 45 00 46 00 49 00 00 00"  // BOOTX64.EFI
    " 7F FF 04 00";
// The length 5E 00 counts the path list only, not the description before it. The whole variable
// has 4 + 4 + 2 + 10 + 94 = 114 bytes.
const std::string kDiskVariable =
    "07 00 00 00"                     // variable attributes
    " 01 00 00 00"                    // ACTIVE
    " 5E 00"                          // 42 + 48 + 4 = 94 bytes
    " 44 00 69 00 73 00 6B 00 00 00"  // "Disk"
    " " +
    kDiskPath;

// "0701..." in the lines of xxd -p: 60 digits a line.
std::string XxdLines(const std::string &Hex) {
  // Spaces go first, so that the 60 characters of a line are all digits, 30 bytes.
  const std::string All = Digits(Hex);
  std::string Out;
  for (size_t At = 0; At < All.size(); At += 60) {
    // substr stops at the end of the text, so the last line may be shorter.
    Out += All.substr(At, 60) + "\n";
  }
  return Out;
}

TEST_F(DevpathLoadOptionToolTest, ReadsAPastedXxdDumpOfABootVariable) {
  const std::string Dump = XxdLines(kDiskVariable);
  // 114 bytes are 228 digits: three full lines and one of 48. This makes sure that the decoder
  // really meets line breaks inside its input.
  ASSERT_EQ(TextLines(Dump).size(), 4u);
  const fs::path Raw = WorkDir / "Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c";
  WriteTextFile(Raw, RawBytes(kDiskVariable));
  // The same variable by four routes: the dump on standard input, the dump as an argument, a raw
  // file, and raw bytes on standard input. Input is hexadecimal text unless -i is given; with -i
  // it is taken as raw bytes.
  const struct {
    std::vector<std::string> Arguments;
    std::string Input;
  } Cases[] = {
      {{"--decode-load-option", "--efivarfs"}, Dump},
      {{"--decode-load-option", "--efivarfs", Dump}, ""},
      {{"--efivarfs", "--decode-load-option", "-i", Raw.string()}, ""},
      {{"--decode-load-option", "--efivarfs", "-i", "-"}, RawBytes(kDiskVariable)},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Arguments.back());
    CommandRun Result = Run(Case.Arguments, Case.Input);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    std::vector<std::string> Lines = TextLines(Result.Out);
    // Has to be an ASSERT, since the checks below index up to Lines[3].
    ASSERT_EQ(Lines.size(), 4u) << Result.Out;
    EXPECT_EQ(Lines[0],
              "variable attributes: 0x00000007 NON_VOLATILE BOOTSERVICE_ACCESS RUNTIME_ACCESS");
    EXPECT_EQ(Lines[1], "attributes: 0x00000001 ACTIVE CATEGORY_BOOT");
    EXPECT_EQ(Lines[2], "description: Disk");
    // Also guards the substr(8) below, which cuts off the 8 characters of "path 1: ".
    ASSERT_TRUE(Lines[3].starts_with("path 1: HD(")) << Lines[3];
    // The path's text converts back to the bytes laid out above.
    CommandRun Path = Run({"--strict", "--hex", Lines[3].substr(8)});
    EXPECT_EQ(Path.Status, 0) << Path.Err;
    EXPECT_EQ(Path.Out, Digits(kDiskPath) + "\n");
  }
  // Without --efivarfs the prefix reads as the attributes, and the rest
  // disagrees with itself.
  CommandRun Plain = Run({"--decode-load-option"}, Dump);
  // Shifted by 4 bytes, the length field reads 01 00 and the description is empty (00 00). A path
  // list of 1 byte can't hold even a 4-byte node header.
  EXPECT_EQ(Plain.Status, 2);
  EXPECT_EQ(Plain.Out, "");
}

// Records that are cut short or disagree with themselves: exit status 2 and
// a message naming the input, the offset and the reason.
TEST_F(DevpathLoadOptionToolTest, BadRecordsGiveClearErrors) {
  // A PciRoot node of 12 bytes and the end node of 4.
  const std::string Root = "02 01 0C 00 D0 41 03 0A 00 00 00 00 7F FF 04 00";  // 16 bytes
  // Offsets count from the start of the input, so --efivarfs moves them by 4: the length field
  // from +4 to +8, the paths after "B" from +10 to +14. A length of 8 fits the input but cuts
  // through the 12-byte PciRoot node. The position in the last complaint counts from 1 and
  // includes spaces, which makes the G number 14.
  const struct {
    std::vector<std::string> Options;
    std::string Hex;
    std::string Complaint;
  } Cases[] = {
      {{}, "01 00 00 00 28", "truncated: a load option starts with 6 bytes"},
      {{"--efivarfs"}, "07 00", "truncated: the efivarfs attributes need 4 bytes, 2 given"},
      {{},
       "01 00 00 00 10 00 42 00 6F 00",
       "the description at +6 has no terminating zero character"},
      {{},
       "01 00 00 00 28 00 42 00 00 00 " + Root,
       "the file path list length at +4 says 40 bytes, but 16 follow the description at +10"},
      {{"--efivarfs"},
       "07 00 00 00 01 00 00 00 28 00 42 00 00 00 " + Root,
       "the file path list length at +8 says 40 bytes, but 16 follow the description at +14"},
      {{},
       "01 00 00 00 08 00 42 00 00 00 " + Root,
       "the file path list length at +4 (8 bytes) disagrees with its paths"},
      {{}, "01 00 00 00 00 00 42 00 00 00 " + Root, "the file path list length at +4 is 0"},
      {{},
       "01 00 00 00 04 00 42 00 00 00 01 01 02 00",
       "disagrees with its paths: node at +10 has Length 2, below 4"},
      {{}, "01 00 00 00 0G", "character 14 of the hexadecimal text is no hexadecimal digit"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Hex);
    std::vector<std::string> Arguments = {"--decode-load-option"};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    Arguments.push_back(Case.Hex);
    CommandRun Result = Run(Arguments);
    EXPECT_EQ(Result.Status, 2);
    // Nothing of the report may appear before the whole record has passed its checks.
    EXPECT_EQ(Result.Out, "");
    // An argument is named HEX in the message; a file given by -i is named by its path, as the
    // last check of this test shows.
    EXPECT_TRUE(Result.Err.starts_with("devpath: HEX: ")) << Result.Err;
    EXPECT_NE(Result.Err.find(Case.Complaint), std::string::npos) << Result.Err;
    EXPECT_EQ(TextLines(Result.Err).size(), 1u) << Result.Err;
  }
  const fs::path Raw = WorkDir / "Boot0002";
  // Five raw bytes, one short of the fixed 6-byte start.
  WriteTextFile(Raw, RawBytes("01 00 00 00 28"));
  CommandRun File = Run({"--decode-load-option", "-i", Raw.string()});
  EXPECT_EQ(File.Status, 2);
  EXPECT_TRUE(File.Err.starts_with("devpath: " + Raw.string() + ": truncated: ")) << File.Err;
}

TEST_F(DevpathLoadOptionToolTest, BuildingChecksItsInput) {
  // The text's warnings and --strict, as when encoding.
  CommandRun Warned = Run({"--load-option", "A", "--strict", "--hex", "pciroot(0x0)"});
  // Under --strict a warning changes the exit status to 4, but the record is still written.
  EXPECT_EQ(Warned.Status, 4);
  // Keywords are case-sensitive, so "pciroot(0x0)" becomes a file path node of 4 + 13 * 2 = 30
  // bytes (1E 00). With the end node the list has 34, hence 22 00.
  EXPECT_TRUE(Warned.Out.starts_with(Digits("01 00 00 00 22 00 41 00 00 00 04 04 1E 00")))
      << Warned.Out;
  EXPECT_TRUE(Warned.Err.ends_with(" [file-path-call]\n")) << Warned.Err;

  // The report shows a control character of the description as \xNN, so
  // that each item stays on its line.
  CommandRun Escaped = Run({"--load-option", "A\nB", "Pci(0x0,0x0)"});
  EXPECT_EQ(Escaped.Status, 0) << Escaped.Err;
  EXPECT_EQ(TextLines(Escaped.Out),
            (std::vector<std::string>{"attributes: 0x00000001 ACTIVE CATEGORY_BOOT",
                                      "description: A\\x0AB", "path 1: Pci(0x0,0x0)"}));

  // A text that yields no path gives status 1; unusable arguments give status 2. 0x100000000 is
  // the first value that no longer fits the 32-bit attributes, and the lone byte FF is not valid
  // UTF-8.
  const struct {
    std::vector<std::string> Arguments;
    int Status;
    // Compared as a prefix, so an entry such as "devpath: TEXT: " fixes which argument is blamed
    // and leaves the rest of the wording open.
    std::string Complaint;
  } Cases[] = {
      {{"--load-option", "A", ""}, 1, "devpath: the text gives no device path"},
      {{"--load-option", "A\xFF", "Pci(0,0)"}, 2, "devpath: DESCRIPTION: "},
      {{"--load-option", "A", "Pci(0,0)\xFF"}, 2, "devpath: TEXT: "},
      {{"--load-option", "A"}, 2, "devpath: no TEXT given"},
      {{"--load-option", "A", "--hex", "-o", "x", "Pci(0,0)"},
       2,
       "devpath: --hex and -o exclude one another"},
      {{"--load-option", "A", "--c", "Pci(0,0)"}, 2, "devpath: --c goes with encoding"},
      {{"--load-option", "A", "--attributes", "x1", "Pci(0,0)"},
       2,
       "devpath: --attributes: \"x1\" is not a number"},
      {{"--load-option", "A", "--attributes", "0x100000000", "Pci(0,0)"},
       2,
       "devpath: --attributes: \"0x100000000\" is too large"},
      {{"--load-option", "A", "--optional-data", "7", "Pci(0,0)"},
       2,
       "devpath: --optional-data: the hexadecimal text has an odd number of digits"},
      {{"--attributes", "1", "Pci(0,0)"}, 2, "devpath: --attributes goes with --load-option"},
      {{"--optional-data", "00", "Pci(0,0)"},
       2,
       "devpath: --optional-data goes with --load-option"},
      {{"--efivarfs", "Pci(0,0)"},
       2,
       "devpath: --efivarfs goes with --decode-load-option or --load-option"},
      {{"--decode-load-option", "--fields", "00"}, 2, "devpath: --fields goes with --decode"},
      {{"--decode-load-option", "--batch"}, 2, "devpath: --batch goes with encoding or --decode"},
      {{"--decode-load-option", "-i", "x", "00"},
       2,
       "devpath: -i FILE and HEX exclude one another"},
      {{"--load-option", "A", "--decode-load-option", "Pci(0,0)"},
       2,
       "devpath: --decode, --decode-load-option and --load-option exclude one another"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Complaint);
    CommandRun Result = Run(Case.Arguments);
    EXPECT_EQ(Result.Status, Case.Status);
    EXPECT_EQ(Result.Out, "");
    EXPECT_TRUE(Result.Err.starts_with(Case.Complaint)) << Result.Err;
  }
}

}  // namespace
