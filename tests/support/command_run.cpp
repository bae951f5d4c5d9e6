/*
 * Builds one shell command line from a program, its arguments, environment entries and
 * redirections, runs it with std::system and reads back the files that took the output. The other
 * functions serve the tests around such a run: reading and writing whole files, making a scratch
 * directory, searching PATH and checking a usage error. RunCommand uses fixed file names inside
 * its work directory, so a second run in the same directory overwrites the files of the first.
 */
#include "command_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell leaves everything alone but the closing quote. A quote in the
// text therefore closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
// An empty text becomes '', which still counts as one argument.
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

void WriteTextFile(const fs::path &Path, const std::string &Text) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Text;
}

CommandRun RunCommand(const fs::path &Program, const std::vector<std::string> &Arguments,
                      const fs::path &WorkDir, const CommandIo &Io) {
  std::string Command;
  if (!Io.Environment.empty()) {
    Command = "env";
    for (const std::string &Entry : Io.Environment) {
      Command += " " + ShellQuoted(Entry);
    }
    Command += " ";
  }
  Command += ShellQuoted(Program.string());
  for (const std::string &Argument : Arguments) {
    Command += " " + ShellQuoted(Argument);
  }
  fs::path In = "/dev/null";
  if (Io.Input) {
    In = WorkDir / "command.stdin";
    WriteTextFile(In, *Io.Input);
  }
  fs::path Out = Io.OutputTo.value_or(WorkDir / "command.stdout");
  fs::path Err = WorkDir / "command.stderr";
  Command += " <" + ShellQuoted(In.string()) + " >" + ShellQuoted(Out.string()) + " 2>" +
             ShellQuoted(Err.string());
  int Raw = std::system(Command.c_str());
  CommandRun Result;
  Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  if (!Io.OutputTo) {
    Result.Out = ReadTextFile(Out);
  }
  Result.Err = ReadTextFile(Err);
  return Result;
}

fs::path TestScratchDir(const std::string &Prefix) {
  const auto *Info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps test processes that run at the same time out of each other's directories.
  std::string Name = Prefix + "_" + Info->test_suite_name() + "_" + Info->name() + "_" +
                     std::to_string(::getpid());
  // Names of parameterised tests hold '/', which would otherwise split the name into nested
  // directories.
  for (char &Character : Name) {
    Character = Character == '/' ? '_' : Character;
  }
  fs::path Dir = fs::path(::testing::TempDir()) / Name;
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  return Dir;
}

std::optional<fs::path> FindOnPath(const std::string &Program) {
  const char *Path = std::getenv("PATH");
  std::istringstream Dirs(Path != nullptr ? Path : "");
  for (std::string Dir; std::getline(Dirs, Dir, ':');) {
    // An empty entry in PATH means the current directory, so "a::b" searches a, then ".", then b.
    fs::path Candidate = fs::path(Dir.empty() ? "." : Dir) / Program;
    if (::access(Candidate.c_str(), X_OK) == 0) {
      return Candidate;
    }
  }
  return std::nullopt;
}

std::vector<std::string> TextLines(const std::string &Text) {
  std::vector<std::string> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    Lines.push_back(Line);
  }
  return Lines;
}

void ExpectUsageError(const CommandRun &Run, const std::string &Tool,
                      const std::string &Complaint) {
  EXPECT_EQ(Run.Status, 2) << Complaint;
  EXPECT_EQ(Run.Out, "");
  std::vector<std::string> Lines = TextLines(Run.Err);
  // The assertion returns from here unless there are two lines, which keeps the indexing below in
  // range.
  ASSERT_EQ(Lines.size(), 2u) << Run.Err;
  EXPECT_TRUE(Lines[0].starts_with(Tool + ": ")) << Lines[0];
  EXPECT_NE(Lines[0].find(Complaint), std::string::npos) << Lines[0];
  EXPECT_EQ(Lines[1], "Try '" + Tool + " --help' for more information.");
}
