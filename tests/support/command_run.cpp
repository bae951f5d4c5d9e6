#include "command_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ShellQuoted(const std::string &Text) {
  std::string Quoted = "'";
  for (char Character : Text) {
    Quoted += Character == '\'' ? std::string("'\\''") : std::string(1, Character);
  }
  return Quoted + "'";
}

}  // namespace

std::string ReadTextFile(const fs::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

CommandRun RunCommand(const fs::path &Program, const std::vector<std::string> &Arguments,
                      const fs::path &WorkDir) {
  std::string Command = ShellQuoted(Program.string());
  for (const std::string &Argument : Arguments) {
    Command += " " + ShellQuoted(Argument);
  }
  fs::path Out = WorkDir / "command.stdout";
  fs::path Err = WorkDir / "command.stderr";
  Command += " </dev/null >" + ShellQuoted(Out.string()) + " 2>" + ShellQuoted(Err.string());
  int Raw = std::system(Command.c_str());
  CommandRun Result;
  Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  Result.Out = ReadTextFile(Out);
  Result.Err = ReadTextFile(Err);
  return Result;
}

fs::path TestScratchDir(const std::string &Prefix) {
  const auto *Info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path Dir = fs::path(::testing::TempDir()) / (Prefix + "_" + Info->test_suite_name() + "_" +
                                                   Info->name() + "_" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  return Dir;
}

std::optional<fs::path> FindOnPath(const std::string &Program) {
  const char *Path = std::getenv("PATH");
  std::istringstream Dirs(Path != nullptr ? Path : "");
  for (std::string Dir; std::getline(Dirs, Dir, ':');) {
    fs::path Candidate = fs::path(Dir.empty() ? "." : Dir) / Program;
    if (::access(Candidate.c_str(), X_OK) == 0) {
      return Candidate;
    }
  }
  return std::nullopt;
}
