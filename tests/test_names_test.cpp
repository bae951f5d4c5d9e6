// Every test keeps its name from build to build, so that `ctest -R NAME`
// selects it: a parameterised case prints as its case name, never as the
// bytes of its parameter (which hold pointers and change on every run).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "command_run.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

TEST(TestNamesTest, ParametersPrintAsTheirCaseNames) {
  fs::path Work = TestScratchDir("test_names");
  bool SawItself = false;
  for (const fs::directory_entry &Entry : fs::directory_iterator(BinDir())) {
    const std::string Name = Entry.path().filename().string();
    if (!Name.ends_with("_test") || ::access(Entry.path().c_str(), X_OK) != 0) {
      continue;
    }
    SawItself = SawItself || Name == "test_names_test";
    CommandRun Listing = RunCommand(Entry.path(), {"--gtest_list_tests"}, Work);
    ASSERT_EQ(Listing.Status, 0) << Name << ": " << Listing.Err;
    for (const std::string &Line : TextLines(Listing.Out)) {
      EXPECT_EQ(Line.find("-byte object"), std::string::npos) << Name << ": " << Line;
    }
  }
  EXPECT_TRUE(SawItself) << "no test programs in " << BinDir();
  fs::remove_all(Work);
}

}  // namespace
