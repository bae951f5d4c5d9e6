// fwpack fv: a firmware volume holding firmware files, in the order given.
#pragma once

#include "tools/fwpack/fwpack_options.h"

namespace fwpack {

// Throws std::invalid_argument when the layout cannot hold the files.
void RunFv(const Options &Given);

}  // namespace fwpack
