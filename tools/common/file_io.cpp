#include "tools/common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tool {

namespace {

constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kStandardOutput = "standard output";

std::string Reason(std::string_view Name, int Error) {
  return std::string(Name) + ": " + std::strerror(Error);
}

// Every byte of Data to the descriptor; 0 when done, else errno.
int WriteAll(int Descriptor, const uint8_t *Data, size_t Size) {
  // write may take fewer bytes than it was given, so the loop goes on after the part that was
  // taken. An interrupted call is repeated.
  while (Size > 0) {
    ssize_t Written = ::write(Descriptor, Data, Size);
    if (Written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    Data += Written;
    Size -= static_cast<size_t>(Written);
  }
  return 0;
}

// The rest of the descriptor's data, appended to Bytes, but never more
// than Limit + 1 bytes in all: 0 at its end, else errno (a directory says
// EISDIR here). Bytes larger than Limit tell that the input is too large.
int ReadAll(int Descriptor, std::vector<uint8_t> &Bytes, size_t Limit) {
  uint8_t Chunk[64 * 1024];
  while (Bytes.size() <= Limit) {
    const size_t Wanted = std::min(sizeof Chunk, Limit + 1 - Bytes.size());
    ssize_t Got = ::read(Descriptor, Chunk, Wanted);
    if (Got == 0) {
      return 0;
    }
    if (Got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    Bytes.insert(Bytes.end(), Chunk, Chunk + Got);
  }
  return 0;
}

FileBytes TooLarge(std::string_view Name, const InputLimit &Limit) {
  return {{},
          std::string(Name) + ": more than " + SizeText(Limit.Bytes) + ", the limit for " +
              std::string(Limit.What)};
}

}  // namespace

std::string SizeText(size_t Bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (Bytes >= kMiB && Bytes % kMiB == 0) {
    return std::to_string(Bytes / kMiB) + " MiB";
  }
  return std::to_string(Bytes) + " bytes";
}

std::string LimitLine(const InputLimit &Limit) {
  std::string Line = "  " + std::string(Limit.What);
  Line.resize(std::max<size_t>(Line.size() + 2, 42), ' ');
  return Line + SizeText(Limit.Bytes) + "\n";
}

std::string WithLimits(std::string_view Footer, std::initializer_list<InputLimit> Limits) {
  std::string Section = "Input limits:\n";
  for (const InputLimit &Limit : Limits) {
    Section += LimitLine(Limit);
  }
  const size_t Examples = Footer.find("\nExamples:\n");
  if (Examples == std::string_view::npos) {
    return Footer.empty() ? Section : std::string(Footer) + "\n" + Section;
  }
  return std::string(Footer.substr(0, Examples + 1)) + Section + "\n" +
         std::string(Footer.substr(Examples + 1));
}

FileBytes ReadFile(const std::string &Path, const InputLimit &Limit) {
  FileBytes Result;
  if (Path == "-") {
    if (int Error = ReadAll(STDIN_FILENO, Result.Bytes, Limit.Bytes)) {
      return {{}, Reason(kStandardInput, Error)};
    }
    if (Result.Bytes.size() > Limit.Bytes) {
      return TooLarge(kStandardInput, Limit);
    }
    return Result;
  }
  int Descriptor = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Descriptor < 0) {
    Result.Problem = Reason(Path, errno);
    return Result;
  }
  struct stat Status {};
  int Error = ::fstat(Descriptor, &Status) != 0 ? errno : 0;
  if (Error == 0 && S_ISDIR(Status.st_mode)) {
    Error = EISDIR;
  }
  // A regular file's size tells at once when it is too large.
  const bool Large =
      Error == 0 && S_ISREG(Status.st_mode) && static_cast<uint64_t>(Status.st_size) > Limit.Bytes;
  if (Error == 0 && !Large) {
    Error = ReadAll(Descriptor, Result.Bytes, Limit.Bytes);
  }
  ::close(Descriptor);
  if (Error != 0) {
    return {{}, Reason(Path, Error)};
  }
  if (Large || Result.Bytes.size() > Limit.Bytes) {
    return TooLarge(Path, Limit);
  }
  return Result;
}

// The answer holds for the moment of the call: nothing is read or kept open, and a later open can
// still fail.
std::string ReadableProblem(const std::string &Path) {
  int Descriptor = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Descriptor < 0) {
    return Reason(Path, errno);
  }
  struct stat Status {};
  int Error = ::fstat(Descriptor, &Status) != 0 ? errno : 0;
  if (Error == 0 && S_ISDIR(Status.st_mode)) {
    Error = EISDIR;
  }
  ::close(Descriptor);
  return Error != 0 ? Reason(Path, Error) : std::string();
}

std::string WriteFile(const std::string &Path, std::span<const uint8_t> Bytes) {
  if (Path == "-") {
    int Error = WriteAll(STDOUT_FILENO, Bytes.data(), Bytes.size());
    return Error != 0 ? Reason(kStandardOutput, Error) : std::string();
  }
  // O_TRUNC empties an existing file before the first byte is written. The mode applies to a new
  // file and is narrowed by the umask.
  int Descriptor = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Descriptor < 0) {
    return Reason(Path, errno);
  }
  // The descriptor is closed even after a failed write, and the write's error is then the one
  // reported.
  int Error = WriteAll(Descriptor, Bytes.data(), Bytes.size());
  // A full disk can show only when the data reaches it.
  if (::close(Descriptor) != 0 && Error == 0) {
    Error = errno;
  }
  return Error != 0 ? Reason(Path, Error) : std::string();
}

void StandardOutput::Write(std::string_view Text) {
  Buffer.append(Text);
  // Text is appended whole before this test, so the buffer can grow past its limit for a moment.
  if (Buffer.size() >= kBufferSize) {
    Flush();
  }
}

void StandardOutput::Write(std::span<const uint8_t> Bytes) {
  Write(std::string_view(reinterpret_cast<const char *>(Bytes.data()), Bytes.size()));
}

bool StandardOutput::Flush() {
  // After the first failure nothing more is written: later text is dropped, the first reason
  // stays, and each call returns false.
  if (Failure.empty() && !Buffer.empty()) {
    int Error =
        WriteAll(STDOUT_FILENO, reinterpret_cast<const uint8_t *>(Buffer.data()), Buffer.size());
    if (Error != 0) {
      Failure = Reason(kStandardOutput, Error);
    }
  }
  Buffer.clear();
  return Failure.empty();
}

bool StandardInputLines::Fill() {
  char Chunk[64 * 1024];
  for (;;) {
    ssize_t Got = ::read(STDIN_FILENO, Chunk, sizeof Chunk);
    if (Got > 0) {
      Buffer.append(Chunk, static_cast<size_t>(Got));
      return true;
    }
    if (Got < 0 && errno == EINTR) {
      continue;
    }
    if (Got < 0) {
      Failure = Reason(kStandardInput, errno);
    }
    // Set at the end and after an error alike, so that Next does not read again.
    Ended = true;
    return false;
  }
}

bool StandardInputLines::Next(std::string &Line) {
  Overlong = false;
  for (;;) {
    size_t End = Buffer.find('\n', Start + Scanned);
    if (End != std::string::npos) {
      Line.assign(Buffer, Start, End - Start);
      Start = End + 1;
      Scanned = 0;
      if (Skipping) {
        // The end of a line already given as too long.
        Skipping = false;
        continue;
      }
      if (Line.size() > MaxLine) {
        Line.clear();
        Overlong = true;
      }
      return true;
    }
    // The line so far holds no line end: drop what came before it, and all
    // of it once it is known to be too long.
    if (Skipping) {
      Start = Buffer.size();
    }
    Buffer.erase(0, Start);
    Start = 0;
    Scanned = Buffer.size();
    if (!Skipping && Buffer.size() > MaxLine) {
      Buffer.clear();
      Scanned = 0;
      Skipping = true;
      Line.clear();
      Overlong = true;
      return true;
    }
    if (Ended || !Fill()) {
      if (Skipping || Buffer.empty() || !Failure.empty()) {
        return false;
      }
      // The last line, without a line end.
      Line = std::move(Buffer);
      Buffer.clear();
      Scanned = 0;
      return true;
    }
  }
}

}  // namespace tool
