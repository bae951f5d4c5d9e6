#include "scenario_boot.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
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

namespace {

void RemoveOrder(nlohmann::ordered_json &Value) {
  if (Value.is_object()) {
    Value.erase("seq");
    Value.erase("notify_seqs");
    for (auto &[Key, Member] : Value.items()) {
      RemoveOrder(Member);
    }
  } else if (Value.is_array()) {
    for (nlohmann::ordered_json &Element : Value) {
      RemoveOrder(Element);
    }
  }
}

}  // namespace

std::string ReportJsonWithoutOrder(const sim::ScenarioReport &Report) {
  nlohmann::ordered_json Json = nlohmann::ordered_json::parse(sim::ReportJson(Report));
  Json.erase("timeline");
  RemoveOrder(Json);
  return Json.dump();
}
