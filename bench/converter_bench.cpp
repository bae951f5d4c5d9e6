// Cost of the text device path converter on the simulated pool: time per
// node for each node class, the growth of a whole-path conversion with its
// node count, and the pool calls and bytes behind both.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "pool_meter.h"
#include "support/device_path.h"
#include "support/memory.h"

namespace {

struct NodeCase {
  const char *Class;
  const char16_t *Text;
  // What the text must build, so that a text that silently falls back to a
  // file path (or builds nothing) cannot pass for its class.
  uint8_t Type;
  uint8_t SubType;
  uint16_t Length;
};

// One everyday text per node class. The keyword's row in the node table
// sets how many rows are compared before the builder runs: "Sata" is the
// last row, and a file path is only known after every row.
const NodeCase kNodeCases[] = {
    {"Hardware/Pci", u"Pci(0x1F,0x2)", 0x01, 0x01, 6},
    {"Acpi/PciRoot", u"PciRoot(0x0)", 0x02, 0x01, 12},
    {"Storage/Sata", u"Sata(0x0,0xFFFF,0x0)", 0x03, 0x12, 10},
    {"Network/IPv4", u"IPv4(192.168.0.1,TCP,Static,192.168.0.2)", 0x03, 0x0C, 27},
    {"SerialUsb/Uart", u"Uart(115200,8,N,1)", 0x03, 0x0E, 19},
    {"SerialUsb/UsbClass", u"UsbClass(0x0781,0x5581,0x08,0x06,0x50)", 0x03, 0x0F, 11},
    {"Media/HD", u"HD(1,GPT,0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40,0x800,0x100000)", 0x04, 0x01, 42},
    {"Bbs/BBS", u"BBS(HD,USB,0x0)", 0x05, 0x01, 12},
    {"FilePath/fallback", u"\\EFI\\BOOT\\BOOTX64.EFI", 0x04, 0x04, 48},
};

void ConvertNode(benchmark::State &State, const NodeCase &Case) {
  bench::PoolMeter Meter;
  EFI_DEVICE_PATH_PROTOCOL *Check = ConvertTextToDeviceNode(Case.Text);
  bool Built = Check != nullptr && Check->Type == Case.Type && Check->SubType == Case.SubType &&
               DevicePathNodeLength(Check) == Case.Length;
  PoolFree(Check);
  if (!Built) {
    State.SkipWithError("the text does not build the node of its class");
    return;
  }

  uint64_t CallsBefore = Meter.Calls();
  uint64_t BytesBefore = Meter.Bytes();
  for (auto _ : State) {
    EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Case.Text);
    benchmark::DoNotOptimize(Node);
    PoolFree(Node);
  }
  if (Meter.LiveBlocks() != 0) {
    State.SkipWithError("pool blocks left live after the conversions");
    return;
  }
  State.counters["pool_calls"] = benchmark::Counter(
      static_cast<double>(Meter.Calls() - CallsBefore), benchmark::Counter::kAvgIterations);
  State.counters["pool_bytes"] = benchmark::Counter(
      static_cast<double>(Meter.Bytes() - BytesBefore), benchmark::Counter::kAvgIterations);
  State.counters["node_bytes"] = Case.Length;
}

// A path of NodeCount nodes: the board's root bridge, then PCI nodes.
std::u16string PathText(int64_t NodeCount) {
  std::u16string Text = u"PciRoot(0x0)";
  for (int64_t Index = 1; Index < NodeCount; Index++) {
    Text += u"/Pci(0x1,0x0)";
  }
  return Text;
}

// 12 bytes of ACPI node, 6 per PCI node, 4 of end node.
uint64_t PathSize(int64_t NodeCount) {
  return 12 + 6 * static_cast<uint64_t>(NodeCount - 1) + 4;
}

void ConvertPath(benchmark::State &State) {
  const int64_t NodeCount = State.range(0);
  const std::u16string Text = PathText(NodeCount);
  bench::PoolMeter Meter;
  EFI_DEVICE_PATH_PROTOCOL *Check = ConvertTextToDevicePath(Text.c_str());
  bool Complete = GetDevicePathSize(Check) == PathSize(NodeCount);
  PoolFree(Check);
  if (!Complete) {
    State.SkipWithError("the path text does not convert to its full path");
    return;
  }

  uint64_t CallsBefore = Meter.Calls();
  uint64_t BytesBefore = Meter.Bytes();
  for (auto _ : State) {
    EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str());
    benchmark::DoNotOptimize(Path);
    PoolFree(Path);
  }
  if (Meter.LiveBlocks() != 0) {
    State.SkipWithError("pool blocks left live after the conversions");
    return;
  }
  const double Iterations = static_cast<double>(State.iterations());
  const double Calls = static_cast<double>(Meter.Calls() - CallsBefore) / Iterations;
  const double Bytes = static_cast<double>(Meter.Bytes() - BytesBefore) / Iterations;
  State.SetComplexityN(NodeCount);
  State.counters["pool_calls_per_node"] = Calls / static_cast<double>(NodeCount);
  State.counters["pool_bytes"] = Bytes;
  State.counters["path_bytes"] = static_cast<double>(PathSize(NodeCount));
  State.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(NodeCount),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(ConvertPath)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Complexity(benchmark::oNSquared);

int main(int argc, char **argv) {
  for (const NodeCase &Case : kNodeCases) {
    benchmark::RegisterBenchmark((std::string("ConvertNode/") + Case.Class).c_str(), ConvertNode,
                                 Case);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
