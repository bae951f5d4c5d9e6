// The front door: `make help` lists every target, `make run` passes ARGS to
// dxe-sim and `make install` its prefix and staging directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// The targets that the Makefile declares phony, in its own words.
std::vector<std::string> PhonyTargets() {
  std::vector<std::string> Targets;
  for (const std::string &Line : TextLines(ReadTextFile(SourceDir() / "Makefile"))) {
    if (Line.starts_with(".PHONY:")) {
      std::istringstream Names(Line.substr(7));
      for (std::string Name; Names >> Name;) {
        Targets.push_back(Name);
      }
    }
  }
  return Targets;
}

class MakeTargetsTest : public ::testing::Test {
 protected:
  void SetUp() override { WorkDir = TestScratchDir("make_targets"); }
  void TearDown() override { fs::remove_all(WorkDir); }

  CommandRun Make(const std::vector<std::string> &Arguments) {
    std::optional<fs::path> MakeProgram = FindOnPath("make");
    EXPECT_TRUE(MakeProgram) << "make is not on PATH";
    std::vector<std::string> Line = {"-s", "-C", SourceDir().string()};
    Line.insert(Line.end(), Arguments.begin(), Arguments.end());
    return RunCommand(MakeProgram.value_or("make"), Line, WorkDir);
  }

  fs::path WorkDir;
};

TEST_F(MakeTargetsTest, HelpListsEveryTarget) {
  CommandRun Help = Make({"help"});
  ASSERT_EQ(Help.Status, 0) << Help.Err;
  const std::vector<std::string> Targets = PhonyTargets();
  ASSERT_FALSE(Targets.empty());
  for (const std::string &Target : Targets) {
    EXPECT_TRUE(std::regex_search(Help.Out, std::regex("\n  " + Target + " +[a-z]")))
        << Target << " is not in:\n"
        << Help.Out;
  }
  for (const char *Variable : {"ARGS", "PREFIX", "DESTDIR", "JOBS"}) {
    EXPECT_NE(Help.Out.find(Variable), std::string::npos) << Variable;
  }
}

// What `make run ARGS=...` would run keeps the arguments as the shell
// splits them; the script passes them on with dxe-sim's exit status.
TEST_F(MakeTargetsTest, RunPassesItsArguments) {
  CommandRun Planned = Make({"-n", "run", "ARGS=--json --board \"Two words\""});
  ASSERT_EQ(Planned.Status, 0) << Planned.Err;
  EXPECT_NE(Planned.Out.find("scripts/run.sh --json --board \"Two words\"\n"), std::string::npos)
      << Planned.Out;
  CommandRun Staged = Make({"-n", "install", "PREFIX=/opt/q", "DESTDIR=/tmp/stage"});
  EXPECT_NE(Staged.Out.find("DESTDIR=\"/tmp/stage\" cmake --install build --prefix \"/opt/q\""),
            std::string::npos)
      << Staged.Out;

  const fs::path Script = SourceDir() / "scripts" / "run.sh";
  const CommandIo Io{.Environment = {"QUENLAR_BIN_DIR=" + BinDir().string()}};
  CommandRun Json = RunCommand(Script, {"--json", "--board", "Two words"}, WorkDir, Io);
  ASSERT_EQ(Json.Status, 0) << Json.Err;
  EXPECT_EQ(nlohmann::json::parse(Json.Out).at("board"), "Two words");
  EXPECT_EQ(RunCommand(Script, {"--bogus"}, WorkDir, Io).Status, 2);
  EXPECT_EQ(RunCommand(Script, {"--strict", "--fail", "CreateEventEx:2"}, WorkDir, Io).Status, 1);
  CommandRun Plain = RunCommand(Script, {}, WorkDir, Io);
  EXPECT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_TRUE(Plain.Out.starts_with("Board:         Quenlar\n")) << Plain.Out;
  EXPECT_NE(Plain.Out.find("ARGS="), std::string::npos);
}

}  // namespace
