// The command line of a tool, on CLI11: options as --opt VALUE or
// --opt=VALUE, --help and --version, a usage error as one line and a
// pointer to --help (exit status 2), and the shell completion of every
// option and its values, written from the same option list.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tool {

constexpr int kExitUsage = 2;

class HelpFormatter;

// The project's version, as CMake knows it.
const char *ProjectVersion();

// What the shell offers for an option's value: nothing, file names, or
// fields separated by Separator, each one of its words (an empty list
// takes anything, such as a number).
struct ValueCompletion {
  bool Files = false;
  std::vector<std::vector<std::string>> Fields;
  char Separator = 0;

  static ValueCompletion FileName() { return {true, {}, 0}; }
  static ValueCompletion OneOf(std::vector<std::string> Words) {
    return {false, {std::move(Words)}, 0};
  }
};

class CommandLine {
 public:
  // Usage: the synopsis lines after "Usage: "; Description: what the tool
  // does, a paragraph; Footer: the paragraphs after the options
  // (conventions, exit statuses, examples), each under its "Heading:".
  CommandLine(std::string Name, std::vector<std::string> Usage, std::string Description,
              std::string Footer);

  CLI::App &App() { return Cli; }
  const std::string &Name() const { return ToolName; }

  CLI::Option *Flag(const std::string &Names, bool &Value, const std::string &Help);
  // An option with a value shown as Shown (FILE, N=STATE) in the help.
  CLI::Option *Value(const std::string &Names, std::string &Value, const std::string &Shown,
                     const std::string &Help, ValueCompletion Completion = {});
  // The same, repeatable: each occurrence adds one value.
  CLI::Option *Values(const std::string &Names, std::vector<std::string> &Values,
                      const std::string &Shown, const std::string &Help,
                      ValueCompletion Completion = {});

  // Nothing when the tool goes on with what was parsed; otherwise the exit
  // status (0 after --help or --version, 2 after a usage error).
  std::optional<int> Parse(int Argc, char **Argv);

  // Writes "NAME: MESSAGE" and the pointer to --help to stderr; returns 2.
  int UsageError(const std::string &Message) const;

  // The bash completion script of the options and their values.
  std::string BashCompletion() const;

 private:
  struct Completed {
    const CLI::Option *Option;
    ValueCompletion Completion;
  };

  CLI::App Cli;
  std::string ToolName;
  std::shared_ptr<HelpFormatter> Formatter;
  std::vector<Completed> Completions;
  bool PrintCompletion = false;
  bool PrintManHelp = false;  // --help for help2man, with its section headings
};

// A check that the value is one of Words; the message lists them all.
CLI::Validator OneOf(std::vector<std::string> Words);

// "a, b or c".
std::string WordList(const std::vector<std::string> &Words, const std::string &Last = " or ");

}  // namespace tool
