#include "tools/fwpack/fwpack_io.h"

#include <fstream>
#include <sstream>

namespace fwpack {

std::string ReadText(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    throw InputError(Path + ": cannot be read");
  }
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

Bytes ReadBytes(const std::string &Path) {
  std::string Text = ReadText(Path);
  return Bytes(Text.begin(), Text.end());
}

void WriteBytes(const std::string &Path, const Bytes &Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char *>(Data.data()), static_cast<std::streamsize>(Data.size()));
  if (!Out) {
    throw InputError(Path + ": cannot be written");
  }
}

Bytes Built(pi::Expected<Bytes> Written) {
  if (!Written.Ok()) {
    throw InputError(Written.Error().Message);
  }
  return std::move(Written).Take();
}

}  // namespace fwpack
