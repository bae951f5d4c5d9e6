// The front door: `make help` lists every target, `make run` passes ARGS to
// dxe-sim, and scripts/install-deps.sh installs what the targets use, as
// root or through sudo, and says so clearly when it can do neither.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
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

// Every command that a make target or a test runs comes from a package of
// the list; the clang runtime follows the default compiler, not a version.
TEST_F(MakeTargetsTest, InstallDepsListsEveryPackageTheTargetsUse) {
  const fs::path Script = SourceDir() / "scripts" / "install-deps.sh";
  CommandRun Listed = RunCommand(Script, {"--list"}, WorkDir);
  ASSERT_EQ(Listed.Status, 0) << Listed.Err;
  const std::vector<std::string> Lines = TextLines(Listed.Out);
  const std::set<std::string> Packages(Lines.begin(), Lines.end());
  for (const char *Package : {"git", "help2man", "libcli11-dev", "nlohmann-json3-dev",
                              "libclang-rt-dev", "python3", "clang", "lld", "llvm"}) {
    EXPECT_TRUE(Packages.contains(Package)) << Package;
  }
  for (const std::string &Package : Packages) {
    EXPECT_FALSE(std::regex_search(Package, std::regex("-[0-9]+(-dev)?$"))) << Package;
  }
  if (!FindOnPath("dpkg-query")) {
    GTEST_SKIP() << "not a Debian system: dpkg-query cannot name the packages of the commands";
  }
  for (const char *Command :
       {"cmake", "ctest", "ninja", "clang", "clang++", "lld-link", "llvm-objdump", "valgrind",
        "clang-format", "clang-tidy", "git", "help2man", "UEFIExtract", "make"}) {
    const fs::path Installed = fs::path("/usr/bin") / Command;
    CommandRun Owner = RunCommand("/usr/bin/dpkg-query", {"-S", Installed.string()}, WorkDir);
    ASSERT_EQ(Owner.Status, 0) << Installed << ": " << Owner.Err;
    std::string Package = Owner.Out.substr(0, Owner.Out.find(':'));
    EXPECT_TRUE(Packages.contains(Package)) << Command << " comes from " << Package;
  }
}

// install-deps.sh with the system's commands replaced: which packages are
// installed, by whom, and what it says when it cannot.
class InstallDepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WorkDir = TestScratchDir("install_deps");
    Stubs = WorkDir / "bin";
    fs::create_directories(Stubs);
    // Every package is installed but those named in $MISSING.
    Stub("dpkg-query",
         "for p in $MISSING; do [ \"$p\" = \"$3\" ] && exit 1; done; echo 'install ok installed'");
    Stub("apt-get", "echo \"apt-get $*\" >> \"$LOG\"");
    Stub("id", "echo \"$FAKE_UID\"");
    fs::create_symlink(*FindOnPath("grep"), Stubs / "grep");
  }
  void TearDown() override { fs::remove_all(WorkDir); }

  void Stub(const std::string &Name, const std::string &Body) {
    const fs::path Path = Stubs / Name;
    WriteTextFile(Path, "#!/bin/sh\n" + Body + "\n");
    fs::permissions(Path, fs::perms::owner_all);
  }

  CommandRun Run(const std::string &Missing, const std::string &Uid) {
    fs::remove(WorkDir / "log");
    return RunCommand("/bin/bash", {(SourceDir() / "scripts" / "install-deps.sh").string()},
                      WorkDir,
                      {.Environment = {"PATH=" + Stubs.string(), "MISSING=" + Missing,
                                       "FAKE_UID=" + Uid, "LOG=" + (WorkDir / "log").string()}});
  }

  std::string Log() { return ReadTextFile(WorkDir / "log"); }

  fs::path WorkDir;
  fs::path Stubs;
};

TEST_F(InstallDepsTest, InstallsOnlyWhatIsMissingAsRootOrThroughSudo) {
  CommandRun Nothing = Run("", "1000");
  EXPECT_EQ(Nothing.Status, 0) << Nothing.Err;
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Nothing.Out, "");

  CommandRun AsRoot = Run("help2man git", "0");
  EXPECT_EQ(AsRoot.Status, 0) << AsRoot.Err;
  EXPECT_EQ(Log(),
            "apt-get update\n"
            "apt-get install -y --no-install-recommends help2man git\n");

  // Neither root nor sudo: nothing is tried, and the message says why.
  CommandRun Neither = Run("help2man", "1000");
  EXPECT_EQ(Neither.Status, 1);
  EXPECT_EQ(Log(), "");
  EXPECT_NE(Neither.Err.find("missing: help2man"), std::string::npos) << Neither.Err;
  EXPECT_NE(Neither.Err.find("needs root, and sudo is not installed"), std::string::npos)
      << Neither.Err;

  Stub("sudo", "echo sudo >> \"$LOG\"; exec \"$@\"");
  CommandRun WithSudo = Run("git", "1000");
  EXPECT_EQ(WithSudo.Status, 0) << WithSudo.Err;
  EXPECT_EQ(Log(),
            "sudo\n"
            "apt-get update\n"
            "sudo\n"
            "apt-get install -y --no-install-recommends git\n");
}

}  // namespace
