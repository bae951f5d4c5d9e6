#include "tools/fwpack/fwpack_io.h"

namespace fwpack {

Bytes ReadBytes(const std::string &Path, const tool::InputLimit &Limit) {
  tool::FileBytes Read = tool::ReadFile(Path, Limit);
  if (!Read.Ok()) {
    throw InputError(Read.Problem);
  }
  return std::move(Read.Bytes);
}

std::string ReadText(const std::string &Path, const tool::InputLimit &Limit) {
  Bytes Data = ReadBytes(Path, Limit);
  return std::string(Data.begin(), Data.end());
}

void WriteBytes(const std::string &Path, const Bytes &Data) {
  if (std::string Problem = tool::WriteFile(Path, Data); !Problem.empty()) {
    throw InputError(Problem);
  }
}

Bytes Built(pi::Expected<Bytes> Written) {
  if (!Written.Ok()) {
    throw InputError(Written.Error().Message);
  }
  return std::move(Written).Take();
}

}  // namespace fwpack
