// fwpack ffs: the driver's firmware file, built from its image and the
// source of its dependency expression.
#pragma once

#include "tools/fwpack/fwpack_options.h"

namespace fwpack {

void RunFfs(const Options &Given);

}  // namespace fwpack
