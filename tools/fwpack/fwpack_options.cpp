#include "tools/fwpack/fwpack_options.h"

namespace fwpack {

Subcommands DefineOptions(CLI::App &App, Options &Given) {
  CLI::App *Ffs = App.add_subcommand("ffs", "build the driver's firmware file from its image");
  Ffs->add_option("--image", Given.Image, "the PE32+ driver image")->required();
  Ffs->add_option("--depex", Given.Depex, "the dependency expression source")->required();
  Ffs->add_flag("--compress", Given.Compress,
                "put the image and its name into an LZMA-compressed section");
  Ffs->add_option("-o,--output", Given.Output, "the firmware file to write")->required();

  CLI::App *Fv = App.add_subcommand("fv", "build a firmware volume holding firmware files");
  Fv->add_option("files", Given.Inputs, "firmware files, in volume order")->required();
  Fv->add_option("--erase-polarity", Given.ErasePolarity, "1: erased flash reads 0xFF; 0: 0x00")
      ->check(CLI::Range(0, 1));
  Fv->add_option("--block-size", Given.BlockSize, "bytes per block (default 0x1000)");
  Fv->add_option("--size", Given.Length, "volume size in bytes (default: the fewest blocks)");
  Fv->add_option("-o,--output", Given.Output, "the volume to write")->required();

  CLI::App *Depex = App.add_subcommand("depex", "compile a dependency expression");
  Depex->add_option("source", Given.Depex, "the expression source")->required();
  Depex->add_option("-o,--output", Given.Output, "the binary expression to write")->required();

  CLI::App *Show = App.add_subcommand("show",
                                      "describe a volume, a firmware file or (--depex) "
                                      "a binary dependency expression");
  Show->add_option("input", Given.Shown, "the file to describe")->required();
  Show->add_flag("--depex", Given.ShownIsDepex, "the input is a binary dependency expression");
  Show->add_flag("--listing", Given.Listing, "also list each expression opcode by opcode");
  return {Ffs, Fv, Depex, Show};
}

}  // namespace fwpack
