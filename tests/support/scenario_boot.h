// One boot of the driver on the simulated firmware, kept alive with its
// report so that a test can look at both.
#pragma once

#include <memory>
#include <string>

#include "host/scenario/scenario.h"

struct Booted {
  std::unique_ptr<sim::Scenario> Boot;
  sim::ScenarioReport Report;
};

// Runs the scenario to its end; every problem the scenario saw (a write
// outside the device list fields, a call into an unloaded image, ...) is a
// test failure.
Booted BootWith(sim::ScenarioOptions Options);

// The JSON report without its order: the timeline and every "seq" and
// "notify_seqs" field removed. For comparing two boots whose other facts
// must agree while the events that differ between them shift the numbers.
std::string ReportJsonWithoutOrder(const sim::ScenarioReport &Report);
