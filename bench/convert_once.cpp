// Every measured conversion once, each inside its own call of
// MeasuredConversion: the program that conversion-instructions.sh runs under
// callgrind, which collects inside that function only and dumps a profile
// after each call.
//
//   convert_once [GROUP]
//       the node text of each keyword, the file path text, then the path of
//       each node count (GROUP "short"), then the long paths ("pci", "file",
//       "instances"); without GROUP, all of them. One line per conversion, in
//       call order: "node NAME ALLOCATIONS", "path N ALLOCATIONS" or
//       "long NAME_COUNT ALLOCATIONS". The groups let the counts run side by
//       side, one process each.
//
// Exit status 0 only when every conversion built what it must and left no
// pool block behind.
#include <cstdint>
#include <cstdio>
#include <string>

#include "conversion_cases.h"
#include "devpath_text/devpath_text.h"
#include "pool_meter.h"
#include "support/memory.h"

namespace {

typedef EFI_DEVICE_PATH_PROTOCOL *(*Conversion)(CONST CHAR16 *Text);
typedef bool (*ResultCheck)(const void *Expected, const EFI_DEVICE_PATH_PROTOCOL *Result);

bool NodeIsBuilt(const void *Expected, const EFI_DEVICE_PATH_PROTOCOL *Result) {
  return bench::BuildsItsNode(*static_cast<const bench::NodeCase *>(Expected), Result);
}

bool PathIsComplete(const void *Expected, const EFI_DEVICE_PATH_PROTOCOL *Result) {
  return bench::WalkedPathSize(Result) == *static_cast<const uint64_t *>(Expected);
}

}  // namespace

// One conversion, its check (bench code, which the count leaves out) and the
// release of its result. Not inlined, and with C linkage, so that callgrind
// finds it by its plain name.
extern "C" __attribute__((noinline)) bool MeasuredConversion(Conversion Convert,
                                                             const char16_t *Text,
                                                             ResultCheck Check,
                                                             const void *Expected) {
  EFI_DEVICE_PATH_PROTOCOL *Result = Convert(Text);
  bool Built = Check(Expected, Result);
  PoolFree(Result);
  return Built;
}

namespace {

bool Measure(bench::PoolMeter &Meter, const char *Kind, const std::string &Name, Conversion Convert,
             const char16_t *Text, ResultCheck Check, const void *Expected) {
  uint64_t Before = Meter.Calls();
  bool Built = MeasuredConversion(Convert, Text, Check, Expected);
  std::printf("%s %s %llu\n", Kind, Name.c_str(),
              static_cast<unsigned long long>(Meter.Calls() - Before));
  if (!Built || Meter.LiveBlocks() != 0) {
    std::fprintf(stderr, "convert_once: %s %s did not convert as it must\n", Kind, Name.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string Group = argc == 2 ? argv[1] : "";
  if (argc > 2 || (argc == 2 && Group != "short" && Group != "pci" && Group != "file" &&
                   Group != "instances")) {
    std::fprintf(stderr, "usage: %s [short|pci|file|instances]\n", argv[0]);
    return 2;
  }
  const auto Runs = [&](const std::string &Name) { return Group.empty() || Group == Name; };
  bench::PoolMeter Meter(bench::PoolMeter::Placement::Fixed);
  bool AllBuilt = true;
  if (Runs("short")) {
    for (const bench::NodeCase &Case : bench::kKeywordCases) {
      AllBuilt &= Measure(Meter, "node", bench::CaseName(Case), ConvertTextToDeviceNode, Case.Text,
                          NodeIsBuilt, &Case);
    }
    AllBuilt &=
        Measure(Meter, "node", bench::CaseName(bench::kFilePathCase), ConvertTextToDeviceNode,
                bench::kFilePathCase.Text, NodeIsBuilt, &bench::kFilePathCase);
    for (int64_t NodeCount : bench::kPathNodeCounts) {
      const std::u16string Text = bench::PathText(NodeCount);
      const uint64_t Size = bench::PathSize(NodeCount);
      AllBuilt &= Measure(Meter, "path", std::to_string(NodeCount), ConvertTextToDevicePath,
                          Text.c_str(), PathIsComplete, &Size);
    }
  }
  const int64_t Count = bench::kLongPathCount;
  const struct {
    const char *Name;
    std::u16string (*Text)(int64_t);
    uint64_t (*Size)(int64_t);
  } LongPaths[] = {
      {"pci", bench::PathText, bench::PathSize},
      {"file", bench::FilePathText, bench::FilePathSize},
      {"instances", bench::InstancesText, bench::InstancesSize},
  };
  for (const auto &Long : LongPaths) {
    if (!Runs(Long.Name)) {
      continue;
    }
    const std::u16string Text = Long.Text(Count);
    const uint64_t Size = Long.Size(Count);
    AllBuilt &= Measure(Meter, "long", std::string(Long.Name) + "_" + std::to_string(Count),
                        ConvertTextToDevicePath, Text.c_str(), PathIsComplete, &Size);
  }
  return AllBuilt ? 0 : 1;
}
