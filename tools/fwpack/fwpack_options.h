// fwpack's subcommands and their options, declared on CLI11 with their help
// texts, and what the command line gave.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace fwpack {

struct Options {
  std::string Image;
  std::string Depex;
  std::string Output;
  bool Compress = false;
  std::vector<std::string> Inputs;
  int ErasePolarity = 1;
  uint32_t BlockSize = 0x1000;
  uint64_t Length = 0;
  std::string Shown;
  bool ShownIsDepex = false;
  bool Listing = false;
};

// The subcommands, to tell which one the command line named.
struct Subcommands {
  CLI::App *Ffs;
  CLI::App *Fv;
  CLI::App *Depex;
  CLI::App *Show;
};

// Declares the subcommands of App and their options, each writing into Given.
Subcommands DefineOptions(CLI::App &App, Options &Given);

}  // namespace fwpack
