// Files and standard streams for the tools. Every failure comes back as a
// sentence naming the file and the system's reason, such as
// "setup.bin: No such file or directory"; the name "-" stands for standard
// input or output.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

struct FileBytes {
  std::vector<uint8_t> Bytes;
  std::string Problem;  // empty when Bytes holds the whole file
  bool Ok() const { return Problem.empty(); }
};

// The most bytes that one kind of input may hold, so that a device such as
// /dev/zero or a huge file is refused by its size instead of filling
// memory. What names the kind in the message and in --help.
struct InputLimit {
  std::string_view What;
  size_t Bytes;
};

// "16 MiB" for a whole number of MiB, else the bytes.
std::string SizeText(size_t Bytes);

// "  a scenario file      8 MiB": one line of a tool's list of limits.
std::string LimitLine(const InputLimit &Limit);

// The help footer with an "Input limits:" section listing Limits, before
// its examples (or at its end when it has none).
std::string WithLimits(std::string_view Footer, std::initializer_list<InputLimit> Limits);

// The whole file (or standard input, "-"), when it holds at most
// Limit.Bytes; else the problem "PATH: more than 8 MiB, the limit for a
// scenario file". A directory or a file that cannot be read is named with
// the system's reason. Reading stops once past the limit, so a stream
// without end is refused as soon as it passes it.
FileBytes ReadFile(const std::string &Path, const InputLimit &Limit);

// Whether the file can be opened for reading and is no directory: empty when
// it can, else why not. For a file that another part reads later, with its
// own size rules.
std::string ReadableProblem(const std::string &Path);

// Creates or replaces the file with Bytes; empty when done, else why not.
std::string WriteFile(const std::string &Path, std::span<const uint8_t> Bytes);

// Standard output, buffered; a failed write is kept and reported once.
class StandardOutput {
 public:
  StandardOutput() = default;
  StandardOutput(const StandardOutput &) = delete;
  StandardOutput &operator=(const StandardOutput &) = delete;
  ~StandardOutput() { Flush(); }

  void Write(std::string_view Text);
  void Write(std::span<const uint8_t> Bytes);
  // Writes out what is buffered; false once any write has failed.
  bool Flush();
  // Why a write failed ("standard output: No space left on device"); empty
  // while none has.
  const std::string &Problem() const { return Failure; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  std::string Buffer;
  std::string Failure;
};

// Standard input, one line at a time, without its line end. A line longer
// than MaxLine bytes is given as an empty line with TooLong() set, as soon
// as it passes the limit; the rest of it is skipped. Each byte is looked at
// once, whatever the length of the lines.
class StandardInputLines {
 public:
  explicit StandardInputLines(size_t MaxLine) : MaxLine(MaxLine) {}

  // False at the end of the input or after a read error (see Problem).
  bool Next(std::string &Line);
  // Whether the line that Next gave last was longer than MaxLine.
  bool TooLong() const { return Overlong; }
  const std::string &Problem() const { return Failure; }

 private:
  bool Fill();

  size_t MaxLine;
  std::string Buffer;
  size_t Start = 0;    // where the next line begins
  size_t Scanned = 0;  // bytes from Start known to hold no line end
  bool Overlong = false;
  bool Skipping = false;  // the rest of an overlong line is still unread
  bool Ended = false;
  std::string Failure;
};

}  // namespace tool
