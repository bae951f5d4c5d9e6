#include "tools/fwpack/fwpack_depex.h"

#include "host/firmware_file/depex_compiler.h"
#include "tools/fwpack/fwpack_io.h"

namespace fwpack {

Bytes CompileSource(const std::string &Path) {
  std::string Source = ReadText(Path, kSourceLimit);
  pi::Expected<Bytes> Compiled = fwfile::CompileDepex(Source);
  if (!Compiled.Ok()) {
    throw InputError(fwfile::SourceMessage(Source, Path, Compiled.Error()));
  }
  return *Compiled;
}

void RunDepex(const Options &Given) {
  WriteBytes(Given.Output, CompileSource(Given.Depex));
}

}  // namespace fwpack
