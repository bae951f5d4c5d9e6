// The budget check that CI runs: every figure is compared with its budget,
// a figure over it fails naming the figure, its value and its budget, and a
// figure without a budget or a budget without a figure fails too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_run.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// The outputs of the four measuring scripts, as bench/run.sh keeps them.
void WriteOutputs(const fs::path &Dir, const std::string &ConversionValues) {
  WriteTextFile(Dir / "conversion-values", ConversionValues);
  WriteTextFile(Dir / "boot", "boot_instructions 5500\n  driver/        1500\n");
  WriteTextFile(Dir / "boot-image", "boot_instructions 6000\n  image          6000\n");
  WriteTextFile(Dir / "image-values",
                "file 19456\ncompressed 9595\ncontent 17384\nsize_of_image 32768\n");
}

// Budgets for the figures above: the conversion one, then the boots and
// sizes under their budget names.
std::string Budgets(const std::string &ConversionLines, const std::string &BootImage = "6000") {
  return "# comment line\n\n" + ConversionLines +
         "boot_linked 5500  # the same as measured: not over\n"
         "boot_image " +
         BootImage +
         "\n"
         "image_lzma 9786\nimage_raw 19845\nimage_content 17731\n";
}

TEST(BenchBudgetTest, FailsNamingTheFigureItsValueAndItsBudget) {
  struct Case {
    const char *What;
    std::string ConversionValues;
    std::string Budgets;
    int Status;
    std::string Complaint;  // on standard error; empty: none
  };
  const Case Cases[] = {
      {"every figure within its budget", "node_mean 1383\n", Budgets("node_mean 1410\n"), 0, ""},
      {"a figure one over", "node_mean 1411\n", Budgets("node_mean 1410\n"), 1,
       "budget-check: node_mean is 1411, over its budget of 1410"},
      {"a boot figure over", "node_mean 1383\n", Budgets("node_mean 1410\n", "5999"), 1,
       "budget-check: boot_image is 6000, over its budget of 5999"},
      {"a budget whose figure was not measured", "node_mean 1383\n",
       Budgets("node_mean 1410\nnode_max 3384\n"), 1,
       "budget-check: node_max has a budget of 3384 but was not measured"},
      {"a figure without a budget", "node_mean 1383\nfile_path_node 494\n",
       Budgets("node_mean 1410\n"), 1,
       "budget-check: file_path_node was measured (494) but has no budget"},
  };
  for (const Case &Entry : Cases) {
    SCOPED_TRACE(Entry.What);
    const fs::path Dir = TestScratchDir("bench_budget");
    WriteOutputs(Dir, Entry.ConversionValues);
    WriteTextFile(Dir / "budgets.txt", Entry.Budgets);
    const CommandRun Run =
        RunCommand(SourceDir() / "bench" / "budget-check.sh",
                   {"--budgets", (Dir / "budgets.txt").string(), "--outputs", Dir.string()}, Dir);
    EXPECT_EQ(Run.Status, Entry.Status) << Run.Err;
    if (Entry.Complaint.empty()) {
      EXPECT_EQ(Run.Err, "");
    } else {
      EXPECT_NE(Run.Err.find(Entry.Complaint), std::string::npos) << Run.Err;
    }
    if (Entry.Status == 0) {
      EXPECT_NE(Run.Out.find("boot_image"), std::string::npos) << Run.Out;
      for (const std::string &Line : TextLines(Run.Out)) {
        EXPECT_TRUE(Line.ends_with(" ok")) << Line;
      }
      EXPECT_EQ(TextLines(Run.Out).size(), 6u) << Run.Out;
    }
    fs::remove_all(Dir);
  }
}

}  // namespace
