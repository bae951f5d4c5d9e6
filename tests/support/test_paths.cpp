/*
 * Finds the source, build and program directories from environment variables read on each call,
 * with fallbacks; the plain "build" fallback depends on the working directory.
 */
#include "test_paths.h"

#include <cstdlib>

std::filesystem::path SourceDir() {
  if (const char *Dir = std::getenv("QUENLAR_SOURCE_DIR")) {
    return Dir;
  }
  // The three steps up drop the file name, then support, then tests.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

std::filesystem::path BuildDir() {
  if (const char *Bin = std::getenv("QUENLAR_BIN_DIR")) {
    return std::filesystem::path(Bin).parent_path();
  }
  return "build";
}

std::filesystem::path BinDir() {
  if (const char *Bin = std::getenv("QUENLAR_BIN_DIR")) {
    return Bin;
  }
  return BuildDir() / "bin";
}
