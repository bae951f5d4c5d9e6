// The architectural protocols that the simulated firmware installs because
// its services rest on them: which they are, that a prepared firmware holds
// each one unless it is withheld, and what each is installed with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/firmware/arch_protocols.h"
#include "host/pi/value_text.h"
#include "host/scenario/scenario.h"

namespace {

// PI volume 2: the CPU protocol carries TPL changes and memory space
// attributes, the variable protocol GetVariable.
constexpr const char *kCpuArch = "26BACCB1-6F42-11D4-BCE7-0080C73C8881";
constexpr const char *kVariableArch = "1E5668E2-8481-11D4-BCF1-0080C73C8881";

EFI_GUID Guid(const char *Text) {
  return *pi::ParseGuid(Text);
}

TEST(ServedArchProtocols, AreTheCpuAndVariableProtocols) {
  std::vector<std::string> Served;
  for (const sim::ServedArchProtocol &Protocol : sim::ServedArchProtocols()) {
    Served.push_back(std::string(Protocol.Name) + " " + pi::GuidText(Protocol.Guid));
  }
  EXPECT_EQ(Served,
            (std::vector<std::string>{std::string("CpuArchProtocol ") + kCpuArch,
                                      std::string("VariableArchProtocol ") + kVariableArch}));
}

struct Withholding {
  const char *What;
  std::vector<const char *> Withheld;
  bool CpuPresent;
  bool VariablePresent;
};

TEST(ServedArchProtocols, PreparedFirmwareHoldsAllButTheWithheld) {
  const Withholding Cases[] = {
      {"none withheld", {}, true, true},
      {"CPU withheld", {kCpuArch}, false, true},
      {"variable withheld", {kVariableArch}, true, false},
      {"both withheld", {kVariableArch, kCpuArch}, false, false},
  };
  for (const Withholding &Case : Cases) {
    sim::ScenarioOptions Options;
    for (const char *Text : Case.Withheld) {
      Options.WithheldArchProtocols.push_back(Guid(Text));
    }
    sim::Scenario Boot(Options);
    pi::Expected<pi::Done> Prepared = Boot.Prepare();
    ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
    sim::ProtocolDatabase &Protocols = Boot.Firmware().Protocols();
    EFI_GUID Cpu = Guid(kCpuArch);
    EFI_GUID Variable = Guid(kVariableArch);
    void *Interface = &Cpu;
    EXPECT_EQ(Protocols.Locate(&Cpu, nullptr, &Interface) == EFI_SUCCESS, Case.CpuPresent)
        << Case.What;
    EXPECT_EQ(Protocols.Locate(&Variable, nullptr, &Interface) == EFI_SUCCESS, Case.VariablePresent)
        << Case.What;
  }
}

// The variable protocol only says that its services work; the CPU protocol
// has members, none of which the simulation serves.
TEST(ServedArchProtocols, AreInstalledWithTheirInterfaces) {
  sim::Scenario Boot(sim::ScenarioOptions{});
  pi::Expected<pi::Done> Prepared = Boot.Prepare();
  ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
  sim::ProtocolDatabase &Protocols = Boot.Firmware().Protocols();
  EFI_GUID Variable = Guid(kVariableArch);
  void *Interface = &Variable;
  ASSERT_EQ(Protocols.Locate(&Variable, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, nullptr);

  EFI_GUID Cpu = Guid(kCpuArch);
  ASSERT_EQ(Protocols.Locate(&Cpu, nullptr, &Interface), EFI_SUCCESS);
  ASSERT_NE(Interface, nullptr);
  const auto *CpuArch = static_cast<const sim::CpuArchInterface *>(Interface);
  for (sim::CpuArchInterface::Member Member :
       {CpuArch->FlushDataCache, CpuArch->EnableInterrupt, CpuArch->DisableInterrupt,
        CpuArch->GetInterruptState, CpuArch->Init, CpuArch->RegisterInterruptHandler,
        CpuArch->GetTimerValue, CpuArch->SetMemoryAttributes}) {
    EXPECT_EQ(Member(), EFI_UNSUPPORTED);
  }
  EXPECT_EQ(CpuArch->NumberOfTimers, 0u);
}

}  // namespace
