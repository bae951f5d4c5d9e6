// `cmake --install` (what `make install` runs) puts the tools, their man
// pages and completions, and the driver image where users look for them,
// under DESTDIR and the prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_run.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// Installs the build tree into a scratch root, then pairs each expected installed path with the
// built file it came from and compares them byte for byte. The pairs are collected first and
// checked in one loop, and the execute permission and a real run are tested after it. A failed
// ASSERT returns at once, so the scratch tree is then left on disk.
TEST(InstallTest, PutsEachFileWhereUsersLookForIt) {
  std::optional<fs::path> Cmake = FindOnPath("cmake");
  ASSERT_TRUE(Cmake) << "cmake is not on PATH";
  const fs::path Work = TestScratchDir("install");
  const fs::path Root = Work / "root";
  CommandRun Install =
      RunCommand(*Cmake, {"--install", BuildDir().string(), "--prefix", "/opt/quenlar"}, Work,
                 {.Environment = {"DESTDIR=" + Root.string()}});
  ASSERT_EQ(Install.Status, 0) << Install.Out << Install.Err;
  // Joined piece by piece, because appending the absolute "/opt/quenlar" with operator/ would
  // discard Root.
  const fs::path Prefix = Root / "opt" / "quenlar";

  struct Placed {
    fs::path Installed;
    fs::path Built;
  };
  std::vector<Placed> Files;
  for (const char *Tool : {"devpath", "dxe-sim", "fwpack"}) {
    Files.push_back({Prefix / "bin" / Tool, BinDir() / Tool});
  }
  // No page or completion is expected for fwpack.
  for (const char *Tool : {"devpath", "dxe-sim"}) {
    const std::string Page = std::string(Tool) + ".1";
    Files.push_back(
        {Prefix / "share" / "man" / "man1" / Page, BuildDir() / "share" / "man" / "man1" / Page});
    Files.push_back({Prefix / "share" / "bash-completion" / "completions" / Tool,
                     BuildDir() / "share" / "bash-completion" / "completions" / Tool});
  }
  // The driver image is checked only if the build made one; the .efi stands for all three files.
  if (fs::exists(BuildDir() / "efi" / "QuenlarSbDxe.efi")) {
    for (const char *Image : {"QuenlarSbDxe.efi", "QuenlarSbDxe.ffs", "QuenlarSb.fv"}) {
      Files.push_back({Prefix / "lib" / "quenlar" / Image, BuildDir() / "efi" / Image});
    }
  }
  for (const Placed &File : Files) {
    ASSERT_TRUE(fs::is_regular_file(File.Installed)) << File.Installed;
    EXPECT_EQ(ReadTextFile(File.Installed), ReadTextFile(File.Built)) << File.Installed;
  }
  // Equal contents say nothing about permission bits.
  for (const char *Tool : {"devpath", "dxe-sim", "fwpack"}) {
    EXPECT_EQ(::access((Prefix / "bin" / Tool).c_str(), X_OK), 0) << Tool;
  }
  // The installed tool runs from where it was put.
  CommandRun Installed = RunCommand(Prefix / "bin" / "devpath", {"--hex", "Pci(1,2)"}, Work);
  // Device 1, function 2 gives 01 01 06 00 02 01, function first, then the end node 7F FF 04 00.
  EXPECT_EQ(Installed.Out, "0101060002017FFF0400\n") << Installed.Err;
  fs::remove_all(Work);
}

}  // namespace
