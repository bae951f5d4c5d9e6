#include "scenario_boot.h"

#include <gtest/gtest.h>

#include <string>

Booted BootWith(sim::ScenarioOptions Options) {
  auto Boot = std::make_unique<sim::Scenario>(std::move(Options));
  pi::Expected<pi::Done> Ran = Boot->Run();
  EXPECT_TRUE(Ran.Ok()) << Ran.Error().Message;
  sim::ScenarioReport Report = Boot->Report();
  for (const std::string &Problem : Report.Errors) {
    ADD_FAILURE() << Problem;
  }
  return {std::move(Boot), std::move(Report)};
}
