// fwpack show: what a volume, a firmware file or a binary dependency
// expression holds, on standard output.
#pragma once

#include "tools/fwpack/fwpack_options.h"

namespace fwpack {

void RunShow(const Options &Given);

}  // namespace fwpack
