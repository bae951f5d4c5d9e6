// Cost of the text device path converter on the simulated pool: time per
// node for each node class, the growth of a whole-path conversion with its
// node count, and the pool calls and bytes behind both.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion_cases.h"
#include "devpath_text/devpath_text.h"
#include "pool_meter.h"
#include "support/memory.h"

namespace {

using bench::NodeCase;

void ConvertNode(benchmark::State &State, const NodeCase &Case) {
  bench::PoolMeter Meter;
  EFI_DEVICE_PATH_PROTOCOL *Check = ConvertTextToDeviceNode(Case.Text);
  bool Built = bench::BuildsItsNode(Case, Check);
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

void ConvertPath(benchmark::State &State) {
  const int64_t NodeCount = State.range(0);
  const std::u16string Text = bench::PathText(NodeCount);
  bench::PoolMeter Meter;
  EFI_DEVICE_PATH_PROTOCOL *Check = ConvertTextToDevicePath(Text.c_str());
  bool Complete = bench::WalkedPathSize(Check) == bench::PathSize(NodeCount);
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
  State.counters["path_bytes"] = static_cast<double>(bench::PathSize(NodeCount));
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
  for (const NodeCase &Case : bench::kNodeCases) {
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
