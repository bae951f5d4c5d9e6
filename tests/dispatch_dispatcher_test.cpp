// The dispatcher's rules on drivers that stand for themselves: start order
// pass by pass, a priori files, SOR and Schedule(), BEFORE and AFTER, no
// expression, and why a driver waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/firmware_file/depex_compiler.h"
#include "host/pi/known_protocols.h"
#include "host/pi/value_text.h"
#include "host/scenario/dispatcher.h"

namespace {

using sim::Dispatcher;
using sim::WaitReason;

// Files are named by one letter: file "A" is 00000041-F11E-F11E-F11E-F11EF11EF11E.
EFI_GUID FileName(char Letter) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "%08X-F11E-F11E-F11E-F11EF11EF11E", Letter);
  return *pi::ParseGuid(Text);
}

// Protocols P1, P2 ... are 00000001-5050-5050-5050-505050505050 and so on.
std::string ProtocolText(int Number) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "%08X-5050-5050-5050-505050505050", Number);
  return Text;
}

EFI_GUID Protocol(int Number) {
  return *pi::ParseGuid(ProtocolText(Number));
}

// "P1 AND P2" with the protocols spelled out; "BEFORE B" with the file.
std::string Spelled(const std::string &Source) {
  std::string Out;
  for (size_t At = 0; At < Source.size(); At++) {
    if (Source[At] == 'P' && At + 1 < Source.size() && std::isdigit(Source[At + 1]) != 0) {
      Out += ProtocolText(Source[++At] - '0');
    } else if ((Source.compare(At, 7, "BEFORE ") == 0 || Source.compare(At, 6, "AFTER ") == 0)) {
      size_t Space = Source.find(' ', At);
      Out += Source.substr(At, Space - At + 1) + pi::GuidText(FileName(Source[Space + 1]));
      At = Space + 1;
    } else {
      Out += Source[At];
    }
  }
  return Out;
}

struct Driver {
  char Letter;
  std::optional<std::string> Depex;  // none: no DXE_DEPEX section
  std::vector<int> Installs;         // protocols its entry point installs
};

struct Dispatching {
  std::vector<EFI_GUID> Installed;
  std::string Started;  // letters in start order
  std::unique_ptr<Dispatcher> Dispatch;
  std::function<void()> AfterStart;  // at the end of each entry point
};

sim::DispatchedDriver Dispatched(const Driver &Spec) {
  sim::DispatchedDriver Out{FileName(Spec.Letter), std::nullopt};
  if (Spec.Depex) {
    pi::Expected<fwfile::Bytes> Compiled = fwfile::CompileDepex(Spelled(*Spec.Depex));
    EXPECT_TRUE(Compiled.Ok()) << *Spec.Depex;
    Out.Depex = fwfile::DecodeDepex(*Compiled).Take();
  }
  return Out;
}

// Builds a dispatcher over the drivers in volume order. The result lives on the heap because the
// callbacks keep its address, which stays the same when the unique_ptr is handed to the caller.
std::unique_ptr<Dispatching> Prepare(const std::vector<Driver> &Drivers,
                                     std::vector<EFI_GUID> Installed,
                                     const std::string &Apriori = "") {
  auto State = std::make_unique<Dispatching>();
  State->Installed = std::move(Installed);
  std::vector<sim::DispatchedDriver> Files;
  for (const Driver &Spec : Drivers) {
    Files.push_back(Dispatched(Spec));
  }
  std::vector<EFI_GUID> AprioriNames;
  for (char Letter : Apriori) {
    AprioriNames.push_back(FileName(Letter));
  }
  Dispatching *Raw = State.get();
  State->Dispatch = std::make_unique<Dispatcher>(
      std::move(Files), std::move(AprioriNames),
      [Raw](const EFI_GUID &Guid) {
        // Reads the list at the time of the call, so the dispatcher sees protocols that were
        // installed after it was made.
        return std::any_of(Raw->Installed.begin(), Raw->Installed.end(),
                           [&](const EFI_GUID &Each) { return GuidEqual(Each, Guid); });
      },
      [Raw, Drivers](size_t Index) {
        // Files was filled in the order of Drivers, so the dispatcher's index fits both. The
        // lambda holds a copy of Drivers, since tests pass temporaries that are gone once Prepare
        // returns.
        Raw->Started += Drivers[Index].Letter;
        for (int Number : Drivers[Index].Installs) {
          Raw->Installed.push_back(Protocol(Number));
        }
        // Comes after the installs, so the hook already sees this driver's protocols. It is looked
        // up at each start and can therefore be set after Prepare.
        if (Raw->AfterStart) {
          Raw->AfterStart();
        }
      });
  return State;
}

std::vector<EFI_GUID> Protocols(std::initializer_list<int> Numbers) {
  std::vector<EFI_GUID> Out;
  for (int Number : Numbers) {
    Out.push_back(Protocol(Number));
  }
  return Out;
}

std::vector<EFI_GUID> ArchProtocolsBut(std::string_view Left) {
  std::vector<EFI_GUID> Out;
  for (const pi::KnownProtocol &Known : pi::KnownProtocols()) {
    if (Known.Kind == pi::ProtocolKind::Architectural && Known.Name != Left) {
      Out.push_back(Known.Guid);
    }
  }
  return Out;
}

struct OrderCase {
  const char *What;
  std::vector<Driver> Drivers;
  std::vector<EFI_GUID> Installed;
  // File letters in a priori order; a letter may stand for a file that is not among the drivers.
  std::string Apriori;
  // The letters expected in start order. Empty means that nothing starts and that Dispatch()
  // returns false.
  std::string Started;
};

TEST(Dispatcher, StartsDriversPassByPassInVolumeOrder) {
  // In the BEFORE and AFTER case D and X qualify in the first pass: D starts, then X with B in
  // front and C behind, giving DBXC. Neighbours nest: C goes before B, D after B, and all of them
  // before X, giving CBDX. In the a priori case C and A start although P1 is missing and A's
  // expression is FALSE, Z is passed over, and B and D follow, D because C installed P2.
  const OrderCase Cases[] = {
      {"every expression holds", {{'A', "TRUE", {}}, {'B', "P1", {}}}, Protocols({1}), "", "AB"},
      {"a later driver installs what an earlier one waits for",
       {{'A', "P1", {}}, {'B', "TRUE", {1}}},
       {},
       "",
       "BA"},
      // B's protocol comes after the first pass was evaluated: A waits for
      // the second pass, behind C.
      {"a pass evaluates every expression before it starts any",
       {{'B', "TRUE", {1}}, {'A', "P1", {}}, {'C', "TRUE", {}}},
       {},
       "",
       "BCA"},
      {"a chain over three passes",
       {{'C', "P2", {3}}, {'B', "P1", {2}}, {'A', "TRUE", {1}}, {'D', "P3 AND P1", {}}},
       {},
       "",
       "ABCD"},
      {"an expression that never holds",
       {{'A', "P1 AND P2", {}}, {'B', "NOT P1", {}}},
       Protocols({1}),
       "",
       ""},
      {"no expression: every architectural protocol but one",
       {{'A', std::nullopt, {}}},
       ArchProtocolsBut("TimerArchProtocol"),
       "",
       ""},
      {"no expression: every architectural protocol",
       {{'A', std::nullopt, {}}},
       ArchProtocolsBut(""),
       "",
       "A"},
      {"SOR waits for Schedule()", {{'A', "SOR TRUE", {}}, {'B', "TRUE", {}}}, {}, "", "B"},
      {"BEFORE and AFTER surround their file",
       {{'B', "BEFORE X", {}}, {'C', "AFTER X", {}}, {'D', "TRUE", {}}, {'X', "P1", {}}},
       Protocols({1}),
       "",
       "DBXC"},
      {"a BEFORE driver of a BEFORE driver",
       {{'X', "TRUE", {}}, {'B', "BEFORE X", {}}, {'C', "BEFORE B", {}}, {'D', "AFTER B", {}}},
       {},
       "",
       "CBDX"},
      {"a priori files first, in their order, expressions unread",
       {{'A', "FALSE", {}}, {'B', "TRUE", {}}, {'C', "P1", {2}}, {'D', "P2", {}}},
       {},
       "CAZ",
       "CABD"},
      {"AFTER an a priori file",
       {{'A', "TRUE", {}}, {'C', "AFTER X", {}}, {'X', "FALSE", {}}},
       {},
       "X",
       "XCA"},
  };
  for (const OrderCase &Case : Cases) {
    std::unique_ptr<Dispatching> State = Prepare(Case.Drivers, Case.Installed, Case.Apriori);
    // One call runs as many passes as it takes, and its result says whether any driver started.
    EXPECT_EQ(State->Dispatch->Dispatch(), !Case.Started.empty()) << Case.What;
    EXPECT_EQ(State->Started, Case.Started) << Case.What;
    std::string Order;
    // Compares the dispatcher's own record with the letters noted by the entry points; the two are
    // kept independently.
    for (size_t Index : State->Dispatch->StartOrder()) {
      Order += Case.Drivers[Index].Letter;
    }
    EXPECT_EQ(Order, Case.Started) << Case.What;
    for (size_t Index = 0; Index < Case.Drivers.size(); Index++) {
      bool Started = Case.Started.find(Case.Drivers[Index].Letter) != std::string::npos;
      // Checked in both directions: a driver outside the expected letters must not be in the
      // Started state.
      EXPECT_EQ(State->Dispatch->State(Index) == sim::DriverState::Started, Started)
          << Case.What << ": " << Case.Drivers[Index].Letter;
    }
  }
}

std::vector<std::string> Names(const std::vector<EFI_GUID> &Guids) {
  std::vector<std::string> Out;
  for (const EFI_GUID &Guid : Guids) {
    const pi::KnownProtocol *Known = pi::FindProtocolByGuid(Guid);
    Out.push_back(Known != nullptr ? std::string(Known->Name) : pi::GuidText(Guid));
  }
  return Out;
}

TEST(Dispatcher, SaysWhyADriverWaits) {
  std::unique_ptr<Dispatching> State = Prepare({{'A', "P1 AND (P2 OR P3) AND P1", {}},
                                                {'B', "NOT P4", {}},
                                                {'C', std::nullopt, {}},
                                                {'D', "SOR P4", {}},
                                                {'E', "BEFORE A", {}},
                                                {'F', "AFTER Z", {}}},
                                               std::vector<EFI_GUID>{Protocol(2), Protocol(4)});
  EXPECT_FALSE(State->Dispatch->Dispatch());

  sim::DriverWait A = State->Dispatch->Why(0);
  EXPECT_EQ(A.Reason, WaitReason::ExpressionFalse);
  EXPECT_EQ(Names(A.Missing), (std::vector<std::string>{ProtocolText(1), ProtocolText(3)}));

  // Everything it names is there, and that is what keeps it waiting.
  sim::DriverWait B = State->Dispatch->Why(1);
  EXPECT_EQ(B.Reason, WaitReason::ExpressionFalse);
  EXPECT_TRUE(B.Missing.empty());

  sim::DriverWait C = State->Dispatch->Why(2);
  EXPECT_EQ(C.Reason, WaitReason::NoExpression);
  std::vector<std::string> EveryArch;
  for (const pi::KnownProtocol &Known : pi::KnownProtocols()) {
    if (Known.Kind == pi::ProtocolKind::Architectural) {
      EveryArch.emplace_back(Known.Name);
    }
  }
  EXPECT_EQ(Names(C.Missing), EveryArch);
  EXPECT_EQ(EveryArch.size(), 14u);

  EXPECT_EQ(State->Dispatch->Why(3).Reason, WaitReason::Unrequested);

  sim::DriverWait E = State->Dispatch->Why(4);
  EXPECT_EQ(E.Reason, WaitReason::NeighbourWaiting);
  EXPECT_EQ(pi::GuidText(E.Neighbour), "00000041-F11E-F11E-F11E-F11EF11EF11E");

  sim::DriverWait F = State->Dispatch->Why(5);
  EXPECT_EQ(F.Reason, WaitReason::NeighbourAbsent);
  EXPECT_EQ(pi::GuidText(F.Neighbour), "0000005A-F11E-F11E-F11E-F11EF11EF11E");
}

// Each call evaluates again, against what was installed in between.
TEST(Dispatcher, EvaluatesAgainOnEachCall) {
  std::unique_ptr<Dispatching> State = Prepare({{'A', "P1", {}}, {'B', "P1 AND P2", {}}}, {});
  EXPECT_FALSE(State->Dispatch->Dispatch());
  // Stands for an install that happens between two calls, outside any driver's entry point.
  State->Installed.push_back(Protocol(1));
  EXPECT_TRUE(State->Dispatch->Dispatch());
  EXPECT_EQ(State->Started, "A");
  // P1 is still there, but a started driver is not started again, and B lacks P2.
  EXPECT_FALSE(State->Dispatch->Dispatch());
  State->Installed.push_back(Protocol(2));
  EXPECT_TRUE(State->Dispatch->Dispatch());
  EXPECT_EQ(State->Started, "AB");
  EXPECT_FALSE(State->Dispatch->Dispatch());
  EXPECT_EQ(State->Started, "AB");
}

TEST(Dispatcher, ScheduleRequestsAnSorDriver) {
  std::unique_ptr<Dispatching> State =
      Prepare({{'A', "SOR P1", {}}, {'B', "SOR P2", {}}}, Protocols({1}));
  // P1 is installed, so it is SOR alone that holds A back.
  EXPECT_FALSE(State->Dispatch->Dispatch());
  // A file that is not among the drivers cannot be requested.
  EXPECT_FALSE(State->Dispatch->Schedule(FileName('C')));
  EXPECT_TRUE(State->Dispatch->Schedule(FileName('A')));
  // A request counts once: the second one for the same file changes nothing and returns false.
  EXPECT_FALSE(State->Dispatch->Schedule(FileName('A')));
  // Accepted although P2 is missing, because a request only lifts SOR and does not evaluate the
  // expression.
  EXPECT_TRUE(State->Dispatch->Schedule(FileName('B')));
  EXPECT_TRUE(State->Dispatch->Dispatch());
  EXPECT_EQ(State->Started, "A");
  // Requested, B now waits for its protocol like any other driver.
  sim::DriverWait B = State->Dispatch->Why(1);
  EXPECT_EQ(B.Reason, WaitReason::ExpressionFalse);
  EXPECT_EQ(Names(B.Missing), (std::vector<std::string>{ProtocolText(2)}));
}

// A driver that calls Dispatch() from its entry point starts nothing; the
// outer call goes on with the next pass.
TEST(Dispatcher, ReenteredDispatchDoesNothing) {
  std::unique_ptr<Dispatching> State = Prepare({{'A', "TRUE", {1}}, {'B', "P1", {}}}, {});
  std::vector<bool> Inner;
  // When A's hook runs, P1 is already installed and B could start, so a nested call that did any
  // work would show up as true.
  State->AfterStart = [&] { Inner.push_back(State->Dispatch->Dispatch()); };
  EXPECT_TRUE(State->Dispatch->Dispatch());
  EXPECT_EQ(State->Started, "AB");
  // One entry from each of the two starts, which also shows that B was started by the outer call.
  EXPECT_EQ(Inner, (std::vector<bool>{false, false}));
}

}  // namespace
