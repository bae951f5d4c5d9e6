// fwpack: wraps the driver image into its firmware file and a firmware
// volume, compiles dependency expressions, and shows what a volume, a file
// or an expression holds.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <stdexcept>

#include "tools/common/file_io.h"
#include "tools/common/uncaught.h"
#include "tools/fwpack/fwpack_depex.h"
#include "tools/fwpack/fwpack_ffs.h"
#include "tools/fwpack/fwpack_fv.h"
#include "tools/fwpack/fwpack_io.h"
#include "tools/fwpack/fwpack_options.h"
#include "tools/fwpack/fwpack_show.h"

namespace {

// The two statuses differ by where main catches the failure: an InputError from a subcommand gives
// 1, a CLI::ParseError gives 2.
constexpr int kExitInputError = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char **argv) {
  CLI::App App{
      "Builds the driver's firmware file and volume, compiles dependency expressions "
      "and shows what a volume, file or expression holds."};
  App.require_subcommand(1);
  App.footer(
      tool::WithLimits("", {fwpack::kFirmwareLimit, fwpack::kImageLimit, fwpack::kSourceLimit}));
  fwpack::Options Given;
  const fwpack::Subcommands Named = fwpack::DefineOptions(App, Given);

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError &Error) {
    int Status = App.exit(Error);
    return Status == 0 ? 0 : kExitUsage;
  }
  try {
    if (Named.Ffs->parsed()) {
      fwpack::RunFfs(Given);
    } else if (Named.Fv->parsed()) {
      fwpack::RunFv(Given);
    } else if (Named.Depex->parsed()) {
      fwpack::RunDepex(Given);
    } else {
      fwpack::RunShow(Given);
    }
  } catch (const fwpack::InputError &Error) {
    std::fprintf(stderr, "fwpack: %s\n", Error.what());
    return kExitInputError;
  } catch (...) {
    return tool::ReportUncaught("fwpack", kExitInputError);
  }
  return 0;
}
