// Where the repository and the build's outputs are, for suites that read
// sources (the dependency expression) or built files (the image, the
// firmware file and volume, the tools).
#pragma once

#include <filesystem>

// QUENLAR_SOURCE_DIR when set, else the checkout this suite was built from.
std::filesystem::path SourceDir();

// The build directory: QUENLAR_BIN_DIR's parent when set, else "build".
std::filesystem::path BuildDir();

// The built programs: QUENLAR_BIN_DIR when set, else "build/bin".
std::filesystem::path BinDir();
