#include "host/firmware_file/depex_compiler.h"

#include <optional>
#include <vector>

#include "host/firmware_file/depex_program.h"
#include "host/pi/known_protocols.h"
#include "host/pi/value_text.h"

namespace fwfile {

namespace {

// A word of the source: text between blanks, comments and parentheses.
struct Token {
  std::string_view Text;
  size_t Offset;
};

bool IsBlank(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\n' || Character == '\r';
}

bool IsNameCharacter(char Character, bool First) {
  bool Letter = (Character >= 'A' && Character <= 'Z') || (Character >= 'a' && Character <= 'z');
  bool Digit = Character >= '0' && Character <= '9';
  return Letter || Character == '_' || (!First && Digit);
}

bool IsName(std::string_view Text) {
  for (size_t Index = 0; Index < Text.size(); Index++) {
    if (!IsNameCharacter(Text[Index], Index == 0)) {
      return false;
    }
  }
  return !Text.empty();
}

std::vector<Token> Tokenize(std::string_view Source) {
  std::vector<Token> Tokens;
  size_t Offset = 0;
  while (Offset < Source.size()) {
    char Character = Source[Offset];
    if (IsBlank(Character)) {
      Offset++;
    } else if (Character == '#') {
      while (Offset < Source.size() && Source[Offset] != '\n') {
        Offset++;
      }
    } else if (Character == '(' || Character == ')') {
      Tokens.push_back({Source.substr(Offset, 1), Offset});
      Offset++;
    } else {
      size_t Start = Offset;
      while (Offset < Source.size() && !IsBlank(Source[Offset]) && Source[Offset] != '#' &&
             Source[Offset] != '(' && Source[Offset] != ')') {
        Offset++;
      }
      Tokens.push_back({Source.substr(Start, Offset - Start), Start});
    }
  }
  return Tokens;
}

std::optional<DepexOpcode> Keyword(std::string_view Text) {
  for (unsigned Value = 0; Value < 0x100; Value++) {
    const std::string_view *Mnemonic = DepexMnemonic(static_cast<uint8_t>(Value));
    if (Mnemonic != nullptr && *Mnemonic == Text) {
      return static_cast<DepexOpcode>(Value);
    }
  }
  return std::nullopt;
}

// Far more than a real expression needs; it bounds the recursion below.
constexpr size_t kMaxNesting = kDepexMaxNesting;

// Recursive descent that emits the postfix bytes as it goes; the first
// error stops it.
class Compiler {
 public:
  Compiler(std::string_view Source, std::vector<Token> Tokens)
      : Source(Source), Tokens(std::move(Tokens)) {}

  pi::Expected<Bytes> Run() {
    if (Tokens.empty()) {
      return pi::Error{Source.size(), "the expression is empty"};
    }
    Depex();
    if (!Failure && Position < Tokens.size()) {
      Fail(Tokens[Position], "expected the end of the expression here");
    }
    if (Failure) {
      return *Failure;
    }
    Emit(DepexOpcode::End);
    return Output;
  }

 private:
  void Depex() {
    std::optional<DepexOpcode> First = Keyword(Tokens[0].Text);
    if (First == DepexOpcode::Before || First == DepexOpcode::After) {
      Position++;
      FileOperand(*First);
      return;
    }
    if (First == DepexOpcode::Sor) {
      Position++;
      Emit(DepexOpcode::Sor);
    }
    Boolean();
  }

  void FileOperand(DepexOpcode Opcode) {
    std::string Mnemonic(*DepexMnemonic(static_cast<uint8_t>(Opcode)));
    if (Position == Tokens.size()) {
      FailAtEnd(Mnemonic + " needs the GUID of a file after it");
      return;
    }
    std::optional<EFI_GUID> Guid = pi::ParseGuid(Tokens[Position].Text);
    if (!Guid) {
      Fail(Tokens[Position], Mnemonic + " takes the GUID of a file, not '" +
                                 std::string(Tokens[Position].Text) + "'");
      return;
    }
    Position++;
    Emit(Opcode, &*Guid);
  }

  void Boolean() {
    Term();
    std::optional<DepexOpcode> Chain;
    while (!Failure && Position < Tokens.size()) {
      std::optional<DepexOpcode> Operator = Keyword(Tokens[Position].Text);
      if (Operator != DepexOpcode::And && Operator != DepexOpcode::Or) {
        return;
      }
      if (Chain && Chain != Operator) {
        Fail(Tokens[Position], "AND and OR may only be mixed with parentheses");
        return;
      }
      Chain = Operator;
      Position++;
      Term();
      Emit(*Operator);
    }
  }

  void Term() {
    if (Failure) {
      return;
    }
    if (Position == Tokens.size()) {
      FailAtEnd("the expression ends where a value is expected");
      return;
    }
    if (Nesting == kMaxNesting) {
      Fail(Tokens[Position],
           "NOT and parentheses nest deeper than " + std::to_string(kMaxNesting) + " levels");
      return;
    }
    Nesting++;
    TermBody();
    Nesting--;
  }

  void TermBody() {
    const Token &Current = Tokens[Position++];
    std::optional<DepexOpcode> Opcode = Keyword(Current.Text);
    if (Opcode == DepexOpcode::Not) {
      Term();
      Emit(DepexOpcode::Not);
    } else if (Opcode == DepexOpcode::True || Opcode == DepexOpcode::False) {
      Emit(*Opcode);
    } else if (Opcode) {
      Fail(Current, KeywordRule(*Opcode));
    } else if (Current.Text == "(") {
      Group(Current);
    } else if (Current.Text == ")") {
      Fail(Current, "')' without '('");
    } else {
      Protocol(Current);
    }
  }

  static std::string KeywordRule(DepexOpcode Opcode) {
    switch (Opcode) {
      case DepexOpcode::Before:
      case DepexOpcode::After:
      case DepexOpcode::Sor:
        return std::string(*DepexMnemonic(static_cast<uint8_t>(Opcode))) +
               " may only begin the expression";
      case DepexOpcode::End:
        return "END is added by the compiler, the expression does not write it";
      case DepexOpcode::Push:
        return "a protocol is pushed by writing its name or GUID, without PUSH";
      default:
        return "a value is expected here, not " +
               std::string(*DepexMnemonic(static_cast<uint8_t>(Opcode)));
    }
  }

  void Group(const Token &Open) {
    Boolean();
    if (Failure) {
      return;
    }
    if (Position == Tokens.size() || Tokens[Position].Text != ")") {
      Fail(Open, "'(' without ')'");
      return;
    }
    Position++;
  }

  void Protocol(const Token &Current) {
    if (std::optional<EFI_GUID> Guid = pi::ParseGuid(Current.Text)) {
      Emit(DepexOpcode::Push, &*Guid);
      return;
    }
    if (!IsName(Current.Text)) {
      Fail(Current, "'" + std::string(Current.Text) + "' is no protocol name, keyword or GUID");
      return;
    }
    const pi::KnownProtocol *Known = pi::FindProtocolByName(Current.Text);
    if (Known == nullptr) {
      Fail(Current, "unknown protocol name '" + std::string(Current.Text) + "'");
      return;
    }
    Emit(DepexOpcode::Push, &Known->Guid);
  }

  void Emit(DepexOpcode Opcode, const EFI_GUID *Guid = nullptr) {
    Output.push_back(static_cast<uint8_t>(Opcode));
    if (Guid != nullptr) {
      AppendRecord(Output, *Guid);
    }
  }

  void Fail(const Token &Where, std::string Rule) {
    if (!Failure) {
      Failure = pi::Error{Where.Offset, std::move(Rule)};
    }
  }

  void FailAtEnd(std::string Rule) {
    if (!Failure) {
      Failure = pi::Error{Source.size(), std::move(Rule)};
    }
  }

  std::string_view Source;
  std::vector<Token> Tokens;
  size_t Position = 0;
  size_t Nesting = 0;
  Bytes Output;
  std::optional<pi::Error> Failure;
};

}  // namespace

pi::Expected<Bytes> CompileDepex(std::string_view Source) {
  return Compiler(Source, Tokenize(Source)).Run();
}

std::string SourceMessage(std::string_view Source, std::string_view Name, const pi::Error &Error) {
  size_t Line = 1;
  size_t Column = 1;
  for (size_t Index = 0; Index < Error.Offset && Index < Source.size(); Index++) {
    if (Source[Index] == '\n') {
      Line++;
      Column = 1;
    } else {
      Column++;
    }
  }
  return std::string(Name) + ":" + std::to_string(Line) + ":" + std::to_string(Column) + ": " +
         Error.Message;
}

}  // namespace fwfile
