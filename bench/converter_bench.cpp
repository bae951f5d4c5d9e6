// Time of the text device path converter on the simulated pool: one node
// text per keyword and a file path text, and whole paths of growing node
// count. Both families report the same counters, per conversion, so that
// every output format (CSV included) has one column per counter:
//
//   allocations      AllocatePool calls
//   allocated_bytes  bytes those calls asked for
//   result_bytes     bytes of the node or path built
//   nodes            nodes converted (1 for a node text)
//   nodes_per_s      nodes converted per second of CPU time
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "conversion_cases.h"
#include "devpath_text/devpath_text.h"
#include "pool_meter.h"
#include "support/memory.h"

namespace {

using bench::NodeCase;

// Short runs: the node texts are many and each takes well under a microsecond.
constexpr double kNodeMinTime = 0.05;

void SetCounters(benchmark::State &State, bench::PoolMeter &Meter, uint64_t CallsBefore,
                 uint64_t BytesBefore, uint64_t ResultBytes, int64_t Nodes) {
  const double Iterations = static_cast<double>(State.iterations());
  State.counters["allocations"] = static_cast<double>(Meter.Calls() - CallsBefore) / Iterations;
  State.counters["allocated_bytes"] = static_cast<double>(Meter.Bytes() - BytesBefore) / Iterations;
  State.counters["result_bytes"] = static_cast<double>(ResultBytes);
  State.counters["nodes"] = static_cast<double>(Nodes);
  State.counters["nodes_per_s"] =
      benchmark::Counter(static_cast<double>(Nodes), benchmark::Counter::kIsIterationInvariantRate);
}

void ConvertNode(benchmark::State &State, const NodeCase &Case) {
  bench::PoolMeter Meter;
  EFI_DEVICE_PATH_PROTOCOL *Check = ConvertTextToDeviceNode(Case.Text);
  bool Built = bench::BuildsItsNode(Case, Check);
  PoolFree(Check);
  if (!Built) {
    State.SkipWithError("the text does not build the node of its keyword");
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
  SetCounters(State, Meter, CallsBefore, BytesBefore, Case.Length, 1);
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
  SetCounters(State, Meter, CallsBefore, BytesBefore, bench::PathSize(NodeCount), NodeCount);
}

}  // namespace

int main(int argc, char **argv) {
  for (const NodeCase &Case : bench::kKeywordCases) {
    benchmark::RegisterBenchmark(("ConvertNode/" + bench::CaseName(Case)).c_str(), ConvertNode,
                                 Case)
        ->MinTime(kNodeMinTime);
  }
  benchmark::RegisterBenchmark(("ConvertNode/" + bench::CaseName(bench::kFilePathCase)).c_str(),
                               ConvertNode, bench::kFilePathCase)
      ->MinTime(kNodeMinTime);
  // The instruction counts of conversion-instructions.sh give the growth
  // with the node count exactly, both terms of it; these give its time.
  benchmark::internal::Benchmark *Paths = benchmark::RegisterBenchmark("ConvertPath", ConvertPath);
  for (int64_t NodeCount : bench::kPathNodeCounts) {
    Paths->Arg(NodeCount);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
