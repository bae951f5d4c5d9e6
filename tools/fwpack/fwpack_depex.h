// fwpack depex: a dependency expression source compiled to its binary form;
// fwpack ffs compiles its source the same way.
#pragma once

#include <string>

#include "tools/fwpack/fwpack_io.h"
#include "tools/fwpack/fwpack_options.h"

namespace fwpack {

// The compiled expression of the source file at Path; InputError naming the
// source's line and column when it does not compile.
Bytes CompileSource(const std::string &Path);

void RunDepex(const Options &Given);

}  // namespace fwpack
