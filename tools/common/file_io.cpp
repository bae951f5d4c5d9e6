/*
 * Reads and writes files and standard streams directly on POSIX descriptors and turns failures
 * into text for the caller. Loops around read and write deal with short transfers and interrupted
 * calls. The output class gathers text and passes it on in blocks, while the input class reads
 * blocks and cuts them into lines. Both go past stdio and iostreams, so text mixed with std::cout
 * or std::cerr keeps its order only if the caller flushes in time.
 */
#include "tools/common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The rest of the descriptor's data, appended to Bytes; 0 at its end, else
// errno (a directory says EISDIR here).
int ReadAll(int Descriptor, std::vector<uint8_t> &Bytes) {
  uint8_t Chunk[64 * 1024];
  for (;;) {
    ssize_t Got = ::read(Descriptor, Chunk, sizeof Chunk);
    if (Got == 0) {
      return 0;
    }
    if (Got < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Bytes read before the error stay in the vector; ReadFile clears them for a path, but not
      // for standard input.
      return errno;
    }
    Bytes.insert(Bytes.end(), Chunk, Chunk + Got);
  }
}

}  // namespace

FileBytes ReadFile(const std::string &Path) {
  FileBytes Result;
  if (Path == "-") {
    if (int Error = ReadAll(STDIN_FILENO, Result.Bytes)) {
      Result.Problem = Reason(kStandardInput, Error);
    }
    return Result;
  }
  int Descriptor = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Descriptor < 0) {
    Result.Problem = Reason(Path, errno);
    return Result;
  }
  struct stat Status {};
  // errno is saved at once, because the close that follows may change it.
  int Error = ::fstat(Descriptor, &Status) != 0 ? errno : 0;
  // Opening a directory read-only succeeds, so it has to be refused here.
  if (Error == 0 && S_ISDIR(Status.st_mode)) {
    Error = EISDIR;
  }
  if (Error == 0) {
    Error = ReadAll(Descriptor, Result.Bytes);
  }
  ::close(Descriptor);
  if (Error != 0) {
    Result.Bytes.clear();
    Result.Problem = Reason(Path, Error);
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
  for (;;) {
    // Start marks the first byte not yet handed out. From "ab\ncd" the first call gives "ab" and
    // sets Start to 3; the next moves "cd" to the front and reads more.
    size_t End = Buffer.find('\n', Start);
    if (End != std::string::npos) {
      Line.assign(Buffer, Start, End - Start);
      Start = End + 1;
      return true;
    }
    Buffer.erase(0, Start);
    Start = 0;
    if (Ended || !Fill()) {
      // After a read error the unfinished line is held back. Input that ends in a line break
      // leaves the buffer empty here, so no extra empty line appears.
      if (Buffer.empty() || !Failure.empty()) {
        return false;
      }
      // The last line, without a line end.
      Line = std::move(Buffer);
      // A moved-from string has no specified contents; clearing it makes the next call return
      // false.
      Buffer.clear();
      return true;
    }
  }
}

}  // namespace tool
