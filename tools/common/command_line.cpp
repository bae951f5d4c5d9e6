/*
 * Builds a tool's command line on top of CLI11 and turns the outcome of parsing into an exit
 * status. The registering methods hand each option to CLI11 and, when it takes a value, also
 * record how that value is completed. Parse then runs CLI11, answers requests for help, the
 * version or the completion script on standard output, and sends errors to standard error. The
 * script is generated from CLI11's option list and the recorded entries together, so options have
 * to be registered before Parse is called. One formatter object serves both the normal help and
 * the man page form, told apart by a flag that Parse sets.
 */
#include "tools/common/command_line.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>

#include "tools/common/file_io.h"

namespace tool {

// GNU layout: the usage lines first, then what the tool does, the options
// with their short names in a column of their own, and the footer.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter(std::vector<std::string> Usage, std::string Footer)
      : Usage(std::move(Usage)), Footer(std::move(Footer)) {
    column_width(30);
  }

  // help2man reads a "*Heading*" line as a section of its own: the man page
  // then has an EXIT STATUS section, for one.
  bool ManHeadings = false;

  std::string make_help(const CLI::App *App, std::string Name,
                        CLI::AppFormatMode Mode) const override {
    std::ostringstream Out;
    // Usage lines A and B of a tool x give "Usage: x A" and "  or:  x B"; both prefixes are seven
    // characters wide, so the names line up.
    for (size_t Index = 0; Index < Usage.size(); Index++) {
      Out << (Index == 0 ? "Usage: " : "  or:  ") << Name << ' ' << Usage[Index] << '\n';
    }
    std::string Groups = make_groups(App, Mode);
    // The line breaks that end the option groups are dropped, so that the two written below leave
    // one blank line before the footer.
    while (Groups.ends_with("\n")) {
      Groups.pop_back();
    }
    Out << '\n' << App->get_description() << '\n' << Groups << "\n\n" << FooterText();
    return Out.str();
  }

  std::string make_option_name(const CLI::Option *Option, bool Positional) const override {
    // A positional has no dashes to lay out, so CLI11's own name for it is used.
    if (Positional) {
      return Option->get_name(true, false);
    }
    std::string Short;
    std::string Long;
    for (const std::string &Name : Option->get_snames()) {
      Short += (Short.empty() ? "-" : ", -") + Name;
    }
    for (const std::string &Name : Option->get_lnames()) {
      Long += (Long.empty() ? "--" : ", --") + Name;
    }
    // Four spaces stand in for the width of "-h, ", so that long names line up whether or not a
    // short one comes first.
    if (Short.empty()) {
      return "    " + Long;
    }
    return Long.empty() ? Short : Short + ", " + Long;
  }

 private:
  // In the man page, an example's description is a paragraph of its own,
  // so that its command lines ("  $ ...") stay lines.
  std::string FooterText() const {
    if (!ManHeadings) {
      return Footer;
    }
    std::istringstream In(Footer);
    std::string Out;
    // Stays true from the "Examples:" heading to the next heading, since only there does a plain
    // line count as a description.
    bool InExamples = false;
    for (std::string Line; std::getline(In, Line);) {
      // A heading starts in the first column and ends with a colon: "Exit status:" becomes "*Exit
      // status*". The test for an empty line comes first because back() needs a character.
      const bool Heading = !Line.empty() && Line[0] != ' ' && Line.back() == ':';
      if (Heading) {
        InExamples = Line == "Examples:";
        // help2man knows an "Examples:" section by that name.
        Out += InExamples ? Line : "*" + Line.substr(0, Line.size() - 1) + "*";
      } else if (InExamples && !Line.empty() && !Line.starts_with("  $ ")) {
        Out += "\n" + Line + "\n";
      } else {
        Out += Line;
      }
      // getline drops the line end, so every line gets one back. After a description this second
      // line break makes the empty line that separates it from its command.
      Out += '\n';
    }
    return Out;
  }

  std::vector<std::string> Usage;
  std::string Footer;
};

namespace {

// A usage error has to fit on one line, but a CLI11 message may hold line breaks: "a\nb\n" becomes
// "a b".
std::string OneLine(std::string Text) {
  std::replace(Text.begin(), Text.end(), '\n', ' ');
  while (!Text.empty() && Text.back() == ' ') {
    Text.pop_back();
  }
  return Text;
}

// Writes Text to standard output; the exit status: 0, or 2 when it could
// not be written.
int Print(const std::string &Name, const std::string &Text) {
  // The name "-" sends the bytes straight to the descriptor, past std::cout, so that a failed
  // write comes back as a message and can change the exit status.
  std::string Problem =
      WriteFile("-", std::span(reinterpret_cast<const uint8_t *>(Text.data()), Text.size()));
  if (!Problem.empty()) {
    std::cerr << Name << ": " << Problem << "\n";
    return kExitUsage;
  }
  return 0;
}

// An empty list gives an empty string, and no separator is written before the first text.
std::string Joined(const std::vector<std::string> &Words, const char *Separator = " ") {
  std::string Out;
  for (const std::string &Word : Words) {
    Out += (Out.empty() ? "" : Separator) + Word;
  }
  return Out;
}

// Inside single quotes the shell treats only the quote itself as special. Each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives '',
// which still counts as a word and keeps the arguments after it in their places.
std::string ShellWord(const std::string &Text) {
  std::string Out = "'";
  for (char Character : Text) {
    Out += Character == '\'' ? std::string("'\\''") : std::string(1, Character);
  }
  return Out + "'";
}

// The names by which the option is written on a command line.
std::vector<std::string> Spellings(const CLI::Option &Option) {
  std::vector<std::string> Names;
  for (const std::string &Name : Option.get_snames()) {
    Names.push_back("-" + Name);
  }
  for (const std::string &Name : Option.get_lnames()) {
    Names.push_back("--" + Name);
  }
  return Names;
}

// The shell function that offers the words of the field being typed:
// $1 the value so far, $2 the separator, then one word list per field.
constexpr const char *kFieldsFunction = R"(__quenlar_complete_fields() {
  local value=$1 sep=$2
  shift 2
  local head= rest=$value index=0
  if [[ -n $sep ]]; then
    while [[ $rest == *"$sep"* ]]; do
      head+=${rest%%"$sep"*}$sep
      rest=${rest#*"$sep"}
      index=$((index + 1))
    done
  fi
  ((index < $#)) || return 0
  local -a lists=("$@")
  local tail= word
  ((index + 1 < $#)) && tail=$sep
  for word in ${lists[index]}; do
    [[ $word == "$rest"* ]] && reply+=("$head$word$tail")
  done
  return 0
}
)";

}  // namespace

const char *ProjectVersion() {
  return QUENLAR_VERSION;
}

// Last replaces the comma before the final word, also when there are just two: "a or b". One word
// stands alone, and an empty list gives an empty string.
std::string WordList(const std::vector<std::string> &Words, const std::string &Last) {
  std::string Out;
  for (size_t Index = 0; Index < Words.size(); Index++) {
    if (Index > 0) {
      Out += Index + 1 == Words.size() ? Last : ", ";
    }
    Out += Words[Index];
  }
  return Out;
}

// CLI11 takes an empty return as acceptance and other text as the error message. The lambda holds
// its own copy of Words because the validator outlives this call. The comparison is exact, so case
// matters.
CLI::Validator OneOf(std::vector<std::string> Words) {
  return CLI::Validator(
      [Words](std::string &Value) -> std::string {
        if (std::find(Words.begin(), Words.end(), Value) != Words.end()) {
          return {};
        }
        return "\"" + Value + "\" is none of " + WordList(Words);
      },
      "");
}

// Members are initialized in the order of their declaration, Cli before ToolName, so Name is
// copied for Cli before it is moved away. Swapping the two declarations would break this.
CommandLine::CommandLine(std::string Name, std::vector<std::string> Usage, std::string Description,
                         std::string Footer)
    : Cli(std::move(Description), Name), ToolName(std::move(Name)) {
  // The pointer is kept besides being given to CLI11, so that Parse can still switch the formatter
  // to man page headings.
  Formatter = std::make_shared<HelpFormatter>(std::move(Usage), std::move(Footer));
  Cli.formatter(Formatter);
  Cli.set_help_flag("-h,--help", "show this help and exit");
  Cli.set_version_flag("--version", ToolName + " (QuenlarSbDxe) " + ProjectVersion(),
                       "show the version and exit");
  // An empty group hides an option from the help; BashCompletion leaves such options out by the
  // same mark.
  Cli.add_flag("--bash-completion", PrintCompletion)->group("");
  Cli.add_flag("--help-man", PrintManHelp)->group("");
}

// A flag takes no value and so gets no entry in Completions; the script still offers its name from
// CLI11's list. CLI11 keeps a reference to Value, which must still exist when Parse runs.
CLI::Option *CommandLine::Flag(const std::string &Names, bool &Value, const std::string &Help) {
  return Cli.add_flag(Names, Value, Help);
}

CLI::Option *CommandLine::Value(const std::string &Names, std::string &Value,
                                const std::string &Shown, const std::string &Help,
                                ValueCompletion Completion) {
  // option_text replaces the details that CLI11 would otherwise print after the option's names.
  CLI::Option *Option = Cli.add_option(Names, Value, Help)->option_text(Shown)->type_name(Shown);
  // The stored pointer stays valid because Cli owns the option and is destroyed after Completions.
  Completions.push_back({Option, std::move(Completion)});
  return Option;
}

CLI::Option *CommandLine::Values(const std::string &Names, std::vector<std::string> &Values,
                                 const std::string &Shown, const std::string &Help,
                                 ValueCompletion Completion) {
  // Without allow_extra_args(false), a vector option would also take the words that follow its
  // first value. Here "--opt a b" takes a and leaves b to the positionals.
  CLI::Option *Option = Cli.add_option(Names, Values, Help)
                            ->option_text(Shown)
                            ->type_name(Shown)
                            ->allow_extra_args(false);
  Completions.push_back({Option, std::move(Completion)});
  return Option;
}

// CLI11 reports help and version requests as exceptions derived from ParseError, so their handlers
// must stand before the general one; otherwise --help would end as a usage error.
std::optional<int> CommandLine::Parse(int Argc, char **Argv) {
  try {
    Cli.parse(Argc, Argv);
  } catch (const CLI::CallForHelp &) {
    return Print(ToolName, Cli.help());
  } catch (const CLI::CallForVersion &Version) {
    return Print(ToolName, std::string(Version.what()) + "\n");
  } catch (const CLI::ParseError &Error) {
    return UsageError(OneLine(Error.what()));
  }
  // The hidden requests are looked at after a successful parse, so an error elsewhere on the
  // command line takes precedence.
  if (PrintCompletion) {
    return Print(ToolName, BashCompletion());
  }
  if (PrintManHelp) {
    Formatter->ManHeadings = true;
    return Print(ToolName, Cli.help());
  }
  return std::nullopt;
}

// Text waiting in std::cout is flushed first, so that it comes before the message when both
// streams go to the same terminal.
int CommandLine::UsageError(const std::string &Message) const {
  std::cout.flush();
  std::cerr << ToolName << ": " << Message << "\nTry '" << ToolName
            << " --help' for more information.\n";
  return kExitUsage;
}

// Writes the shared field function, then a function for this tool, then the complete command that
// binds it. An option with a value gets a case branch of its own; other words reach the last
// branch, which offers the option names.
std::string CommandLine::BashCompletion() const {
  std::vector<std::string> Options;
  for (const CLI::Option *Option : Cli.get_options()) {
    if (!Option->get_group().empty() && !Option->get_positional()) {
      std::vector<std::string> Names = Spellings(*Option);
      Options.insert(Options.end(), Names.begin(), Names.end());
    }
  }
  // Dashes become underscores to give a plain shell identifier: a tool a-b gets _quenlar_a_b.
  std::string Function = "_quenlar_" + ToolName;
  std::replace(Function.begin(), Function.end(), '-', '_');

  // The script splits the line up to the cursor itself, because bash may break COMP_WORDS at = and
  // :. So "--opt=va" stays one word and gives option --opt, value va and prefix "--opt=". After a
  // trailing space the current word is empty and the last word is taken as the option.
  std::ostringstream Out;
  Out << "# bash completion for " << ToolName << ", written by " << ToolName
      << " --bash-completion\n\n"
      << kFieldsFunction << "\n"
      << Function << "() {\n"
      << "  local line=${COMP_LINE:0:COMP_POINT}\n"
      << "  local -a words\n"
      << "  read -ra words <<<\"$line\"\n"
      << "  local cur= prev=\n"
      << "  if [[ -z $line || $line == *[[:space:]] ]]; then\n"
      << "    prev=${words[${#words[@]}-1]-}\n"
      << "  else\n"
      << "    cur=${words[${#words[@]}-1]-}\n"
      << "    ((${#words[@]} > 1)) && prev=${words[${#words[@]}-2]}\n"
      << "  fi\n"
      << "  local option=$prev value=$cur prefix=\n"
      << "  local -a reply=()\n"
      << "  if [[ $cur == --*=* ]]; then\n"
      << "    option=${cur%%=*} value=${cur#*=} prefix=${cur%%=*}=\n"
      << "  elif [[ $cur == -* ]]; then\n"
      << "    option=\n"
      << "  fi\n"
      << "  case $option in\n";
  // An entry with neither files nor fields still gets its branch, which leaves the reply empty;
  // without it, option names would be offered as the value.
  for (const Completed &Entry : Completions) {
    Out << "    " << Joined(Spellings(*Entry.Option), "|") << ")\n";
    if (Entry.Completion.Files) {
      Out << "      mapfile -t reply < <(compgen -f -- \"$value\")\n";
    } else if (!Entry.Completion.Fields.empty()) {
      // Separator 0 becomes an empty shell word, on which the function does not split. With the
      // fields "0 1" and "on off" and the separator =, an empty value offers "0=" and "1=", and
      // "1=o" offers "1=on" and "1=off".
      Out << "      __quenlar_complete_fields \"$value\" "
          << ShellWord(
                 std::string(Entry.Completion.Separator == 0 ? 0 : 1, Entry.Completion.Separator));
      for (const std::vector<std::string> &Field : Entry.Completion.Fields) {
        Out << " " << ShellWord(Joined(Field));
      }
      Out << "\n";
    }
    Out << "      ;;\n";
  }
  // Option names complete the whole word, so the prefix is cleared. The cut then fits candidates
  // to what bash replaces: for "--opt=va" with "va" as bash's word it is 8 - 2 = 6, and
  // "--opt=value" is handed over as "value". A candidate ending in = or : gets no space after it,
  // so that typing can go on.
  Out << "    *)\n"
      << "      mapfile -t reply < <(compgen -W " << ShellWord(Joined(Options)) << " -- \"$cur\")\n"
      << "      prefix= value=$cur\n"
      << "      ;;\n"
      << "  esac\n"
      << "  # bash replaces only the part of the word after its last break (= or :).\n"
      << "  local typed=$prefix$value word=${COMP_WORDS[COMP_CWORD]-}\n"
      << "  local cut=0\n"
      << "  [[ $typed == *\"$word\" ]] && cut=$((${#typed} - ${#word}))\n"
      << "  COMPREPLY=()\n"
      << "  local candidate\n"
      << "  for candidate in \"${reply[@]}\"; do\n"
      << "    candidate=$prefix$candidate\n"
      << "    COMPREPLY+=(\"${candidate:cut}\")\n"
      << "    [[ $candidate == *[:=] ]] && compopt -o nospace 2>/dev/null\n"
      << "  done\n"
      << "  return 0\n"
      << "}\n\n"
      << "complete -F " << Function << " " << ToolName << "\n";
  return Out.str();
}

}  // namespace tool
