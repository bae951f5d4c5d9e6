// Files and standard streams for the tools. Every failure comes back as a
// sentence naming the file and the system's reason, such as
// "setup.bin: No such file or directory"; the name "-" stands for standard
// input or output.
#pragma once

#include <cstdint>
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

FileBytes ReadFile(const std::string &Path);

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

// Standard input, one line at a time, without its line end.
class StandardInputLines {
 public:
  // False at the end of the input or after a read error (see Problem).
  bool Next(std::string &Line);
  const std::string &Problem() const { return Failure; }

 private:
  bool Fill();

  std::string Buffer;
  size_t Start = 0;
  bool Ended = false;
  std::string Failure;
};

}  // namespace tool
