// Runs a program as a separate process for tests, capturing its exit
// status and output, in a scratch directory of the current test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct CommandRun {
  int Status = -1;  // the exit status, -1 when the program did not exit normally
  std::string Out;
  std::string Err;
};

// Where the program's standard streams come from and go to, and what it
// finds in its environment beyond the test's own.
struct CommandIo {
  std::optional<std::string> Input;               // standard input; /dev/null when none
  std::optional<std::filesystem::path> OutputTo;  // standard output, instead of capturing it
  std::vector<std::string> Environment;           // NAME=VALUE entries
};

// Arguments are passed as they are, without shell interpretation; the
// output files go to WorkDir.
CommandRun RunCommand(const std::filesystem::path &Program,
                      const std::vector<std::string> &Arguments,
                      const std::filesystem::path &WorkDir, const CommandIo &Io = {});

// A new empty directory named after the running test, removed by the
// caller (or left for inspection when a test fails).
std::filesystem::path TestScratchDir(const std::string &Prefix);

// The program's path from the directories of PATH, if it is there.
std::optional<std::filesystem::path> FindOnPath(const std::string &Program);

std::string ReadTextFile(const std::filesystem::path &Path);
void WriteTextFile(const std::filesystem::path &Path, const std::string &Text);

// Checks that Run is Tool's usage error: exit status 2, nothing on standard
// output, one line "TOOL: ..." holding Complaint, then the pointer to --help.
void ExpectUsageError(const CommandRun &Run, const std::string &Tool, const std::string &Complaint);

// The text's lines, without their line ends.
std::vector<std::string> TextLines(const std::string &Text);
