// What ships beside the tools: a man page each, made from the tool's own
// --help, and a bash completion that offers the options and the values
// they take.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "command_run.h"
#include "host/firmware/service.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kTools = {"devpath", "dxe-sim"};

// "--keep-going" as the man page writes it.
std::string Roff(const std::string &Text) {
  std::string Out;
  for (char Character : Text) {
    Out += Character == '-' ? std::string("\\-") : std::string(1, Character);
  }
  return Out;
}

class ToolDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override { WorkDir = TestScratchDir("tool_documents"); }
  void TearDown() override { fs::remove_all(WorkDir); }

  std::string Help(const std::string &Tool) {
    CommandRun Run = RunCommand(BinDir() / Tool, {"--help"}, WorkDir);
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    return Run.Out;
  }

  // What the tool's completion offers for Line, typed up to its end.
  std::set<std::string> Offered(const std::string &Tool, const std::string &Line) {
    const fs::path Script =
        fs::absolute(BuildDir() / "share" / "bash-completion" / "completions" / Tool);
    // The words as bash splits them: at blanks, and around = and :.
    std::string Words;
    std::string Word;
    auto Flush = [&] {
      Words += "'" + Word + "' ";
      Word.clear();
    };
    for (char Character : Line) {
      if (Character == ' ') {
        Flush();
      } else if (Character == '=' || Character == ':') {
        if (!Word.empty()) {
          Flush();
        }
        Word = std::string(1, Character);
        Flush();
      } else {
        Word += Character;
      }
    }
    if (!Word.empty() || Line.back() == ' ') {
      Flush();
    }
    const std::string Driver =
        "cd \"$1\" && source \"$2\" || exit 9\n"
        "spec=$(complete -p \"$3\") || exit 8\n"
        "function=${spec#*-F }; function=${function%% *}\n"
        "COMP_LINE=$4; COMP_POINT=${#COMP_LINE}\n"
        "eval \"COMP_WORDS=($5)\"; COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "\"$function\" \"$3\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    CommandRun Run = RunCommand(
        "/bin/bash", {"-c", Driver, "bash", WorkDir.string(), Script.string(), Tool, Line, Words},
        WorkDir);
    EXPECT_EQ(Run.Status, 0) << Line << ": " << Run.Err;
    std::set<std::string> Reply;
    for (const std::string &Candidate : TextLines(Run.Out)) {
      if (!Candidate.empty()) {
        Reply.insert(Candidate);
      }
    }
    return Reply;
  }

  fs::path WorkDir;
};

// Every option of --help and every exit status is in the man page, under
// the sections a man page has.
TEST_F(ToolDocumentsTest, ManPageSaysWhatHelpSays) {
  for (const std::string &Tool : kTools) {
    const std::string Page = ReadTextFile(BuildDir() / "share" / "man" / "man1" / (Tool + ".1"));
    ASSERT_FALSE(Page.empty()) << Tool;
    std::string Upper = Tool;
    std::transform(Upper.begin(), Upper.end(), Upper.begin(), ::toupper);
    EXPECT_NE(Page.find(".TH " + Upper + " \"1\""), std::string::npos) << Tool;
    for (const char *Section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n",
                                ".SH OPTIONS\n", ".SH \"EXIT STATUS\"\n", ".SH EXAMPLES\n"}) {
      EXPECT_NE(Page.find(Section), std::string::npos) << Tool << ": " << Section;
    }
    const std::string Text = Help(Tool);
    std::smatch Option;
    const std::regex Long(R"(\n +(?:-\w, )?(--[a-z-]+))");
    size_t Options = 0;
    for (auto At = Text.cbegin(); std::regex_search(At, Text.cend(), Option, Long);
         At = Option.suffix().first) {
      EXPECT_NE(Page.find("\\fB" + Roff(Option[1].str()) + "\\fR"), std::string::npos)
          << Tool << ": " << Option[1];
      Options++;
    }
    EXPECT_GT(Options, 5u) << Text;
    const std::string Statuses = Text.substr(Text.find("Exit status:"));
    const std::regex Status(R"(\n  ([0-3])  )");
    std::smatch Line;
    for (auto At = Statuses.cbegin(); std::regex_search(At, Statuses.cend(), Line, Status);
         At = Line.suffix().first) {
      EXPECT_NE(Page.find(".TP\n" + Line[1].str() + "\n"), std::string::npos)
          << Tool << ": exit status " << Line[1];
    }
  }
}

// The completion offers the options, the words each value can be (the
// services that can fail, the status names, the window states), and file
// names where a file goes; nothing for free text or hidden options.
TEST_F(ToolDocumentsTest, CompletionOffersOptionsAndTheirValues) {
  std::set<std::string> Services;
  for (const std::string &Name : sim::FailableServiceNames()) {
    Services.insert(Name + ":");
  }
  using Words = std::set<std::string>;
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --fai"), Words{"--fail"});
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --json --no-p"), (Words{"--no-pci-io", "--no-pcd"}));
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --fail "), Services);
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --fail Create"), (Words{"CreateEvent:", "CreateEventEx:"}));
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --fail CreateEventEx:2:EFI_TIME"), Words{"EFI_TIMEOUT"});
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --fail=GetP"), Words{"GetPtr:"});
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --window 3="),
            (Words{"=absent", "=mmio", "=reserved", "=owned", "=alloc-fails"}));
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --window 3=a"), (Words{"absent", "alloc-fails"}));
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --window=1"), (Words{"1=", "10=", "11=", "12="}));
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --device-list a"), Words{"after"});
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --awaited=n"), Words{"never"});
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --board "), Words{});
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --bash"), Words{});
  EXPECT_EQ(Offered("devpath", "devpath --k"), Words{"--keep-going"});
  WriteTextFile(WorkDir / "path.bin", "");
  EXPECT_EQ(Offered("devpath", "devpath -o pa"), Words{"path.bin"});
  EXPECT_EQ(Offered("dxe-sim", "dxe-sim --setup-file=pa"), Words{"path.bin"});
}

// Each tool's help lists the most each of its inputs may hold, the limits
// its messages name.
TEST_F(ToolDocumentsTest, HelpListsTheInputLimits) {
  struct Case {
    const char *Tool;
    std::string Section;
  };
  const Case Cases[] = {
      {"devpath",
       "Input limits:\n"
       "  an input to decode                      4 MiB\n"
       "  a line of --batch                       1 MiB\n"},
      {"dxe-sim",
       "Input limits:\n"
       "  a scenario file                         8 MiB\n"
       "  a firmware volume or file               64 MiB\n"
       "  a Setup file                            1 MiB\n"
       "  a driver image                          64 MiB\n"},
      {"fwpack",
       "Input limits:\n"
       "  a volume, firmware file or expression   64 MiB\n"
       "  a driver image                          64 MiB\n"
       "  a dependency expression source          1 MiB\n"},
  };
  for (const Case &Each : Cases) {
    EXPECT_NE(Help(Each.Tool).find(Each.Section), std::string::npos) << Each.Tool;
  }
}

}  // namespace
