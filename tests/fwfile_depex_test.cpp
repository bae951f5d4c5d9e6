// Dependency expressions: the readable form compiled to the PI opcodes, the
// binary form checked and decompiled, and evaluated against installed
// protocols. Expected bytes follow the opcode values and the GUID byte order
// (first three fields little-endian) of the PI specification.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/firmware_file/depex_compiler.h"
#include "host/firmware_file/depex_decompiler.h"
#include "host/firmware_file/depex_evaluator.h"
#include "host/pi/known_protocols.h"
#include "host/pi/value_text.h"
#include "test_bytes.h"
#include "test_paths.h"

namespace {

using fwfile::Bytes;

// GUIDs as they are stored, from their registry form.
const std::string kCpuIo = "26 25 73 B0 C8 38 40 4B 88 77 61 C7 B0 6A AC 45";
// Stored form of 26BACCB1-6F42-11D4-BCE7-0080C73C8881: the first three fields are byte-swapped, so
// 26BACCB1 becomes B1 CC BA 26, while the last eight bytes keep their written order.
const std::string kCpuArch = "B1 CC BA 26 42 6F D4 11 BC E7 00 80 C7 3C 88 81";
const std::string kPcd = "06 40 B3 11 5B D8 0A 4D A2 90 D5 A5 71 31 0E F7";
const std::string kVariableArch = "E2 68 56 1E 81 84 D4 11 BC F1 00 80 C7 3C 88 81";
// The GUID of a file, not of a protocol. It serves as the operand of BEFORE and AFTER, and as a
// GUID that the protocol table has no name for.
const std::string kQuenlarFile = "D4 2E AC 23 66 0F 6B 45 BB 84 8D 02 07 72 D7 3F";
// Three pushes (02) joined by AND (03) and closed by END (08). The first AND comes before the
// third push because a chain groups from the left. The strings it joins must be defined above it,
// since they are initialized in order of definition.
const std::string kDriverExpression =
    "02 " + kPcd + " 02 " + kVariableArch + " 03 02 " + kCpuArch + " 03 08";

Bytes Compiled(const std::string &Source) {
  pi::Expected<Bytes> Result = fwfile::CompileDepex(Source);
  EXPECT_TRUE(Result.Ok()) << Source << ": "
                           << (Result.Ok() ? "" : fwfile::AtOffset(Result.Error()));
  return Result.Ok() ? *Result : Bytes{};
}

fwfile::DepexProgram Decoded(const Bytes &Expression) {
  pi::Expected<fwfile::DepexProgram> Program = fwfile::DecodeDepex(Expression);
  EXPECT_TRUE(Program.Ok()) << HexText(Expression) << ": "
                            << (Program.Ok() ? "" : fwfile::AtOffset(Program.Error()));
  return Program.Ok() ? *Program : fwfile::DepexProgram{};
}

struct CompileCase {
  const char *Source;
  std::string Expected;  // hex
};

// The output is postfix: operands first, then their operator. So (TRUE OR FALSE) AND NOT TRUE
// gives 06 07 04 for the parenthesis, 06 05 for NOT TRUE, then 03 and END. The cases also cover
// GUIDs in braces and lower case, comments, and keywords that touch a parenthesis without a blank.
TEST(DepexCompiler, CompilesEveryFormToItsOpcodes) {
  const CompileCase Cases[] = {
      // The two encodings that the PI volume 2 samples spell out.
      {"CpuIoProtocol AND CpuArchProtocol", "02 " + kCpuIo + " 02 " + kCpuArch + " 03 08"},
      {"AFTER 23AC2ED4-0F66-456B-BB84-8D020772D73F", "01 " + kQuenlarFile + " 08"},
      {"BEFORE {23ac2ed4-0f66-456b-bb84-8d020772d73f}", "00 " + kQuenlarFile + " 08"},
      {"TRUE", "06 08"},
      {"NOT FALSE", "07 05 08"},
      {"NOT NOT TRUE", "06 05 05 08"},
      {"SOR TRUE", "09 06 08"},
      {"(TRUE OR FALSE) AND NOT TRUE", "06 07 04 06 05 03 08"},
      {"TRUE AND (FALSE OR TRUE)", "06 07 06 04 03 08"},
      {"TRUE OR FALSE OR TRUE", "06 07 04 06 04 08"},
      {"11b34006-d85b-4d0a-a290-d5a571310ef7", "02 " + kPcd + " 08"},
      {"# comment\n  TRUE # another\n", "06 08"},
      {"PcdProtocol AND VariableArchProtocol AND CpuArchProtocol", kDriverExpression},
      {"(PcdProtocol)AND(VariableArchProtocol)AND CpuArchProtocol", kDriverExpression},
  };
  for (const CompileCase &Case : Cases) {
    // The expected text goes through HexBytes and HexText as well, so both sides have the same hex
    // layout and a mismatch prints readably.
    EXPECT_EQ(HexText(Compiled(Case.Source)), HexText(HexBytes(Case.Expected))) << Case.Source;
  }
}

// Shared by two tests that read it differently. For the compiler, Source is expression text and
// Offset counts characters; for the decoder, Source is hex text and Offset counts the decoded
// bytes.
struct ErrorCase {
  std::string Source;
  uint64_t Offset;
  // Looked up as a substring, so a row may quote only the part of the message that matters.
  const char *Rule;  // a part of it
};

TEST(DepexCompiler, NamesTheOffsetAndTheRuleOfEveryError) {
  std::string Deep;
  for (int Level = 0; Level < 64; Level++) {
    Deep += "NOT ";
  }
  const ErrorCase Cases[] = {
      {"", 0, "the expression is empty"},
      {"# only a comment\n", 17, "the expression is empty"},
      {"TRUE OR FALSE AND TRUE", 14, "AND and OR may only be mixed with parentheses"},
      {"FooProtocol", 0, "unknown protocol name 'FooProtocol'"},
      {"Cpu-Arch", 0, "'Cpu-Arch' is no protocol name, keyword or GUID"},
      {"TRUE AND", 8, "the expression ends where a value is expected"},
      {"(TRUE", 0, "'(' without ')'"},
      {"TRUE)", 4, "expected the end of the expression here"},
      {")", 0, "')' without '('"},
      {"NOT SOR TRUE", 4, "SOR may only begin the expression"},
      {"TRUE AND AFTER", 9, "AFTER may only begin the expression"},
      {"TRUE AND END", 9, "END is added by the compiler"},
      {"PUSH CpuArchProtocol", 0, "without PUSH"},
      {"AND TRUE", 0, "a value is expected here, not AND"},
      {"BEFORE CpuArchProtocol", 7, "BEFORE takes the GUID of a file, not 'CpuArchProtocol'"},
      {"AFTER", 5, "AFTER needs the GUID of a file after it"},
      {"BEFORE 23AC2ED4-0F66-456B-BB84-8D020772D73F AND TRUE", 44, "expected the end"},
      {Deep + "TRUE", 256, "nest deeper than 64 levels"},
  };
  for (const ErrorCase &Case : Cases) {
    pi::Expected<Bytes> Result = fwfile::CompileDepex(Case.Source);
    ASSERT_FALSE(Result.Ok()) << Case.Source;
    EXPECT_EQ(Result.Error().Offset, Case.Offset) << Case.Source;
    EXPECT_NE(Result.Error().Message.find(Case.Rule), std::string::npos)
        << Case.Source << ": " << Result.Error().Message;
  }
  // One level less nests as deep as allowed.
  EXPECT_TRUE(fwfile::CompileDepex(Deep.substr(4) + "TRUE").Ok());
}

TEST(DepexCompiler, SourceMessagesGiveLineAndColumn) {
  std::string Source = "TRUE AND\n  Foo";
  pi::Expected<Bytes> Result = fwfile::CompileDepex(Source);
  ASSERT_FALSE(Result.Ok());
  EXPECT_EQ(fwfile::SourceMessage(Source, "x.depex", Result.Error()),
            "x.depex:2:3: unknown protocol name 'Foo'");
}

// Ties the source file in the driver directory to kDriverExpression. A change to the driver's
// dependencies must be made in both places.
TEST(DepexCompiler, TheDriversSourceCompilesToItsThreeProtocols) {
  std::ifstream In(SourceDir() / "driver/QuenlarSbDxe.depex");
  // Stops here if the file cannot be opened; otherwise the failure would show up as an empty
  // expression.
  ASSERT_TRUE(In) << "driver/QuenlarSbDxe.depex not found";
  std::ostringstream Source;
  Source << In.rdbuf();
  EXPECT_EQ(HexText(Compiled(Source.str())), HexText(HexBytes(kDriverExpression)));
}

TEST(DepexProgram, RefusesEveryMalformedExpressionAtItsOffset) {
  const ErrorCase Cases[] = {
      {"", 0, "the expression ends without END"},
      {"06", 1, "the expression ends without END"},
      {"0A 08", 0, "unknown opcode 0xA"},
      {"FF", 0, "unknown opcode 0xFF"},
      {"02 01 02", 0, "PUSH needs a 16-byte GUID after it, the expression has 2 bytes left"},
      {"00 00", 0, "BEFORE needs a 16-byte GUID"},
      {"03 08", 0, "AND needs two values on the stack, it has 0"},
      {"06 04 08", 1, "OR needs two values on the stack, it has 1"},
      {"05 08", 0, "NOT needs a value on the stack, it has 0"},
      {"06 06 08", 2, "END must leave exactly one value on the stack, it leaves 2"},
      {"08", 0, "END must leave exactly one value on the stack, it leaves 0"},
      {"09 08", 1, "it leaves 0"},
      {"06 08 00", 2, "nothing may follow END, 1 bytes do"},
      {"06 09 06 04 08", 1, "SOR may only be the first opcode"},
      {"06 01 " + kQuenlarFile + " 08", 1, "AFTER may only be the first opcode"},
      {"00 " + kQuenlarFile + " 06 08", 17, "only END may follow BEFORE"},
  };
  for (const ErrorCase &Case : Cases) {
    pi::Expected<fwfile::DepexProgram> Program = fwfile::DecodeDepex(HexBytes(Case.Source));
    ASSERT_FALSE(Program.Ok()) << Case.Source;
    EXPECT_EQ(Program.Error().Offset, Case.Offset) << Case.Source;
    EXPECT_NE(Program.Error().Message.find(Case.Rule), std::string::npos)
        << Case.Source << ": " << Program.Error().Message;
  }
}

std::string Repeated(const std::string &Hex, size_t Count) {
  std::string Result;
  for (size_t Index = 0; Index < Count; Index++) {
    Result += Hex + " ";
  }
  return Result;
}

// The decoder refuses bytes whose readable form nests deeper than the
// compiler takes (64 levels of NOT and parentheses, a term counting one),
// so that what it accepts decompiles to text that compiles back.
TEST(DepexProgram, RefusesNestingTheCompilerWouldRefuse) {
  struct Case {
    const char *What;
    std::string Expression;  // hex
    std::optional<uint64_t> RefusedAt;
  };
  const Case Cases[] = {
      // NOT x 63 TRUE: 64 levels.
      {"63 NOTs", "06 " + Repeated("05", 63) + "08", std::nullopt},
      // The 64th NOT, at 1 + 63, makes 65.
      {"64 NOTs", "06 " + Repeated("05", 64) + "08", 64},
      // TRUE AND (TRUE AND (... (TRUE AND TRUE))): n operators nest n deep.
      {"64 ANDs grouped to the right", Repeated("06", 65) + Repeated("03", 64) + "08",
       std::nullopt},
      // The 65th AND, after 66 TRUEs and 64 ANDs.
      {"65 ANDs grouped to the right", Repeated("06", 66) + Repeated("03", 65) + "08", 130},
      // TRUE AND TRUE AND ...: one chain, one level, however long.
      {"100 ANDs from the left", "06 " + Repeated("06 03", 100) + "08", std::nullopt},
      // ((TRUE AND TRUE) OR TRUE) AND ...: each change of operator groups
      // what came before, 64 operators nest 64 deep.
      {"64 alternating operators", "06 " + Repeated("06 03 06 04", 32) + "08", std::nullopt},
      // The 65th operator, an AND at 1 + 64 * 2 + 1.
      {"65 alternating operators", "06 " + Repeated("06 03 06 04", 32) + "06 03 08", 130},
      // NOT (... AND TRUE) x 31 reaches 63: each NOT and its parentheses add
      // two; one NOT more makes 64.
      {"NOT and parentheses", "06 " + Repeated("06 03 05", 31) + "05 08", std::nullopt},
      // A second NOT, at 1 + 93 + 1, makes 65.
      {"one more NOT", "06 " + Repeated("06 03 05", 31) + "05 05 08", 95},
  };
  for (const Case &Each : Cases) {
    Bytes Expression = HexBytes(Each.Expression);
    pi::Expected<fwfile::DepexProgram> Program = fwfile::DecodeDepex(Expression);
    if (Each.RefusedAt) {
      ASSERT_FALSE(Program.Ok()) << Each.What;
      EXPECT_EQ(Program.Error().Offset, *Each.RefusedAt) << Each.What;
      EXPECT_EQ(Program.Error().Message,
                "the readable form would nest NOT and parentheses deeper than 64 levels")
          << Each.What;
      continue;
    }
    ASSERT_TRUE(Program.Ok()) << Each.What << ": " << fwfile::AtOffset(Program.Error());
    std::string Text = fwfile::DepexText(*Program);
    EXPECT_EQ(HexText(Compiled(Text)), HexText(Expression)) << Each.What << ": " << Text;
  }
}

// Parentheses are printed only where the bytes need them. A chain that groups from the left has
// none, but 06 06 07 03 03 08 groups to the right and keeps them: without them the text would
// compile to 06 06 03 07 03 08, which has the same meaning but not the same bytes.
TEST(DepexDecompiler, PrintsTheReadableFormThatCompilesToTheSameBytes) {
  struct Case {
    std::string Expression;  // hex
    const char *Text;
  };
  const Case Cases[] = {
      {kDriverExpression, "PcdProtocol AND VariableArchProtocol AND CpuArchProtocol"},
      {"06 07 04 06 05 03 08", "(TRUE OR FALSE) AND NOT TRUE"},
      {"06 07 06 04 03 08", "TRUE AND (FALSE OR TRUE)"},
      {"06 06 07 03 03 08", "TRUE AND (TRUE AND FALSE)"},
      {"06 07 03 05 08", "NOT (TRUE AND FALSE)"},
      {"06 05 05 08", "NOT NOT TRUE"},
      {"09 06 08", "SOR TRUE"},
      {"01 " + kQuenlarFile + " 08", "AFTER 23AC2ED4-0F66-456B-BB84-8D020772D73F"},
      // A protocol the table does not name stays a GUID.
      {"02 " + kQuenlarFile + " 08", "23AC2ED4-0F66-456B-BB84-8D020772D73F"},
  };
  for (const Case &Each : Cases) {
    Bytes Expression = HexBytes(Each.Expression);
    std::string Text = fwfile::DepexText(Decoded(Expression));
    EXPECT_EQ(Text, Each.Text);
    // The round trip is the real requirement: the printed text must be accepted by the compiler
    // and give back the bytes it came from.
    EXPECT_EQ(HexText(Compiled(Text)), HexText(Expression)) << Text;
  }
}

// Unlike DepexText, the listing follows the stored order of the opcodes, shows END, and prints a
// GUID even for a protocol that has a name.
TEST(DepexDecompiler, ListsOneOpcodePerLine) {
  Bytes Expression = HexBytes("02 " + kCpuIo + " 02 " + kCpuArch + " 03 08");
  EXPECT_EQ(fwfile::DepexListing(Decoded(Expression)),
            "PUSH B0732526-38C8-4B40-8877-61C7B06AAC45\n"
            "PUSH 26BACCB1-6F42-11D4-BCE7-0080C73C8881\n"
            "AND\n"
            "END\n");
  EXPECT_EQ(fwfile::DepexListing(Decoded(HexBytes("09 06 05 08"))), "SOR\nTRUE\nNOT\nEND\n");
}

EFI_GUID Guid(const char *Text) {
  return *pi::ParseGuid(Text);
}

std::vector<std::string> Texts(const std::vector<EFI_GUID> &Guids) {
  std::vector<std::string> Result;
  for (const EFI_GUID &Each : Guids) {
    Result.push_back(pi::GuidText(Each));
  }
  return Result;
}

// Missing lists the protocols named in the expression that are not installed, in order of
// appearance and without repeats. It is independent of the verdict: PcdProtocol OR CpuArchProtocol
// holds with only the second installed and still lists the first, and NOT PcdProtocol holds
// because its protocol is missing. An AFTER expression does not hold and lists nothing.
TEST(DepexEvaluator, HoldsOnceTheProtocolsAreInstalledAndNamesWhatIsMissing) {
  // Upper case is needed here, because these strings are compared with the output of GuidText.
  const std::string Pcd = "11B34006-D85B-4D0A-A290-D5A571310EF7";
  const std::string Variable = "1E5668E2-8481-11D4-BCF1-0080C73C8881";
  const std::string Cpu = "26BACCB1-6F42-11D4-BCE7-0080C73C8881";
  struct Case {
    const char *Source;
    std::vector<std::string> Installed;
    bool Holds;
    std::vector<std::string> Missing;
  };
  const char *Driver = "PcdProtocol AND VariableArchProtocol AND CpuArchProtocol";
  const Case Cases[] = {
      {Driver, {Pcd, Variable, Cpu}, true, {}},
      {Driver, {Variable, Cpu}, false, {Pcd}},
      {Driver, {Pcd, Variable}, false, {Cpu}},
      {Driver, {}, false, {Pcd, Variable, Cpu}},
      {"PcdProtocol OR CpuArchProtocol", {Cpu}, true, {Pcd}},
      {"PcdProtocol OR CpuArchProtocol", {}, false, {Pcd, Cpu}},
      {"NOT PcdProtocol", {Pcd}, false, {}},
      {"NOT PcdProtocol", {}, true, {Pcd}},
      {"PcdProtocol AND (PcdProtocol OR FALSE)", {}, false, {Pcd}},
      {"TRUE", {}, true, {}},
      {"FALSE", {Pcd}, false, {}},
      // SOR is the dispatcher's state; the rest of the expression decides.
      {"SOR PcdProtocol", {Pcd}, true, {}},
      // Placed by their neighbour file, never by protocols.
      {"AFTER 23AC2ED4-0F66-456B-BB84-8D020772D73F", {Pcd}, false, {}},
  };
  for (const Case &Each : Cases) {
    // Stands in for the protocol database. The evaluator learns what is installed only through
    // this callback, so each row can set up its own state.
    auto IsInstalled = [&Each](const EFI_GUID &Protocol) {
      for (const std::string &Text : Each.Installed) {
        if (GuidEqual(Guid(Text.c_str()), Protocol)) {
          return true;
        }
      }
      return false;
    };
    fwfile::DepexVerdict Verdict = fwfile::EvaluateDepex(Compiled(Each.Source), IsInstalled);
    EXPECT_EQ(Verdict.Holds, Each.Holds) << Each.Source;
    EXPECT_EQ(Texts(Verdict.Missing), Each.Missing) << Each.Source;
  }
}

// Every protocol counts as installed, so only the malformed form can make the result false. The
// last case would leave TRUE on the stack at END and is still refused for the byte that follows.
TEST(DepexEvaluator, AMalformedExpressionNeverHolds) {
  auto Everything = [](const EFI_GUID &) { return true; };
  for (const char *Malformed : {"", "06", "06 06 08", "03 08", "0A 06 08", "06 08 06"}) {
    EXPECT_FALSE(fwfile::EvaluateDepex(HexBytes(Malformed), Everything).Holds) << Malformed;
  }
}

// SOR is reported by a flag of its own, separate from the three kinds.
TEST(DepexProgram, TellsKindAndSor) {
  EXPECT_EQ(Decoded(HexBytes("06 08")).Kind(), fwfile::DepexKind::Boolean);
  EXPECT_EQ(Decoded(HexBytes("00 " + kQuenlarFile + " 08")).Kind(), fwfile::DepexKind::Before);
  EXPECT_EQ(Decoded(HexBytes("01 " + kQuenlarFile + " 08")).Kind(), fwfile::DepexKind::After);
  EXPECT_TRUE(Decoded(HexBytes("09 06 08")).Sor());
  EXPECT_FALSE(Decoded(HexBytes("06 08")).Sor());
}

TEST(KnownProtocols, MatchTheirPiNamesAndGuids) {
  struct Row {
    const char *Name;
    const char *Guid;
    pi::ProtocolKind Kind;
  };
  constexpr auto Arch = pi::ProtocolKind::Architectural;
  constexpr auto Platform = pi::ProtocolKind::Platform;
  const Row Rows[] = {
      {"BdsArchProtocol", "665E3FF6-46CC-11D4-9A38-0090273FC14D", Arch},
      {"CpuArchProtocol", "26BACCB1-6F42-11D4-BCE7-0080C73C8881", Arch},
      {"MetronomeArchProtocol", "26BACCB2-6F42-11D4-BCE7-0080C73C8881", Arch},
      {"MonotonicCounterArchProtocol", "1DA97072-BDDC-4B30-99F1-72A0B56FFF2A", Arch},
      {"RealTimeClockArchProtocol", "27CFAC87-46CC-11D4-9A38-0090273FC14D", Arch},
      {"ResetArchProtocol", "27CFAC88-46CC-11D4-9A38-0090273FC14D", Arch},
      {"RuntimeArchProtocol", "B7DFB4E1-052F-449F-87BE-9818FC91B733", Arch},
      {"SecurityArchProtocol", "A46423E3-4617-49F1-B9FF-D1BFA9115839", Arch},
      {"Security2ArchProtocol", "94AB2F58-1438-4EF1-9152-18941A3A0E68", Arch},
      {"TimerArchProtocol", "26BACCB3-6F42-11D4-BCE7-0080C73C8881", Arch},
      {"VariableArchProtocol", "1E5668E2-8481-11D4-BCF1-0080C73C8881", Arch},
      {"VariableWriteArchProtocol", "6441F818-6362-4E44-B570-7DBA31DD2453", Arch},
      {"CapsuleArchProtocol", "5053697E-2CBC-4819-90D9-0580DEEE5754", Arch},
      {"WatchdogTimerArchProtocol", "665E3FF5-46CC-11D4-9A38-0090273FC14D", Arch},
      {"StatusCodeRuntimeProtocol", "D2B2B828-0826-48A7-B3DF-983C006024F0", Platform},
      {"PcdProtocol", "11B34006-D85B-4D0A-A290-D5A571310EF7", Platform},
      {"PciIoProtocol", "4CF5B200-68B8-4CA5-9EEC-B23E3F50029A", Platform},
      {"DeviceListProtocol", "5859CB76-6BEF-468A-BE2D-B3DD1A27F012", Platform},
      {"AwaitedProtocol", "2AD8E2D2-2E91-4CD1-95F5-E78FE5EBE316", Platform},
      {"CpuIoProtocol", "B0732526-38C8-4B40-8877-61C7B06AAC45", Platform},
  };
  ASSERT_EQ(pi::KnownProtocols().size(), std::size(Rows));
  for (const Row &Expected : Rows) {
    const pi::KnownProtocol *ByName = pi::FindProtocolByName(Expected.Name);
    ASSERT_NE(ByName, nullptr) << Expected.Name;
    EXPECT_EQ(pi::GuidText(ByName->Guid), Expected.Guid) << Expected.Name;
    EXPECT_EQ(ByName->Kind, Expected.Kind) << Expected.Name;
    EXPECT_EQ(pi::FindProtocolByGuid(Guid(Expected.Guid)), ByName) << Expected.Name;
  }
  EXPECT_EQ(pi::FindProtocolByName("cpuArchProtocol"), nullptr);
}

TEST(GuidText, ReadsOnlyTheRegistryForm) {
  EXPECT_EQ(pi::GuidText(Guid("{26baccb1-6f42-11d4-bce7-0080c73c8881}")),
            "26BACCB1-6F42-11D4-BCE7-0080C73C8881");
  for (const char *Bad :
       {"", "26BACCB1-6F42-11D4-BCE7-0080C73C888", "26BACCB1-6F42-11D4-BCE7-0080C73C88811",
        "26BACCB1+6F42-11D4-BCE7-0080C73C8881", "26BACCB1-6F42-11D4-BCE7-0080C73C888G",
        "{26BACCB1-6F42-11D4-BCE7-0080C73C8881", "0x6BACCB1-6F42-11D4-BCE7-0080C73C8881"}) {
    EXPECT_FALSE(pi::ParseGuid(Bad)) << Bad;
  }
}

}  // namespace
