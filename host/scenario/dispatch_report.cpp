#include "host/scenario/dispatch_report.h"

#include "host/pi/known_protocols.h"
#include "host/pi/value_text.h"
#include "host/scenario/report_strings.h"

namespace sim {

std::string ProtocolName(const EFI_GUID &Protocol) {
  const pi::KnownProtocol *Known = pi::FindProtocolByGuid(Protocol);
  return Known != nullptr ? std::string(Known->Name) : pi::GuidText(Protocol);
}

const char *ContainerName(DriverContainer From) {
  return From == DriverContainer::Volume ? "volume" : "file";
}

const char *WaitReasonName(WaitReason Reason) {
  switch (Reason) {
    case WaitReason::ExpressionFalse:
      return "expression-false";
    case WaitReason::NoExpression:
      return "no-expression";
    case WaitReason::Unrequested:
      return "unrequested";
    case WaitReason::NeighbourWaiting:
      return "neighbour-not-started";
    case WaitReason::NeighbourAbsent:
      return "neighbour-absent";
  }
  // Reached by a value that has no case above.
  return "unknown";
}

std::string WaitText(const DriverWait &Wait) {
  std::string Missing;
  // The separator goes in front of later names: one protocol gives "A", two give "A, B", and an
  // empty list leaves the string empty, which the ExpressionFalse case tests for.
  for (const EFI_GUID &Protocol : Wait.Missing) {
    Missing += (Missing.empty() ? "" : ", ") + ProtocolName(Protocol);
  }
  switch (Wait.Reason) {
    case WaitReason::ExpressionFalse:
      // An expression can be false with nothing missing, for example NOT applied to a protocol
      // that is installed.
      return Missing.empty() ? "its expression does not hold with every protocol it names installed"
                             : "its expression does not hold; missing " + Missing;
    case WaitReason::NoExpression:
      return "without a DXE_DEPEX section it waits for every architectural protocol; missing " +
             Missing;
    case WaitReason::Unrequested:
      return "its expression begins with SOR and nothing called Schedule()";
    case WaitReason::NeighbourWaiting:
      return "the file it runs next to has not started";
    case WaitReason::NeighbourAbsent:
      return "the file it runs next to is not in the input";
  }
  return "";
}

void WriteDispatchText(std::ostringstream &Out, const DispatchReport &Dispatch) {
  Out << "Dispatch from the firmware " << ContainerName(Dispatch.From) << "\n";
  for (const DispatchedDriverReport &Driver : Dispatch.Drivers) {
    Out << "  " << (Driver.UserInterface ? *Driver.UserInterface + " " : "")
        << pi::GuidText(Driver.Name) << ", file at " << pi::HexField(Driver.Offset) << "\n";
    Out << "    expression: " << (Driver.Expression ? *Driver.Expression : "none") << "\n";
    if (Driver.StartedAt) {
      Out << "    started in the " << BootStepName(*Driver.StartedAt) << " step\n";
    } else {
      Out << "    NOT STARTED: " << WaitText(Driver.Wait) << "\n";
    }
  }
  Out << "\n";
}

}  // namespace sim
