#include "host/firmware/protocol_database.h"

#include <algorithm>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
#include "support/firmware_tables.h"

namespace sim {

ProtocolDatabase::ProtocolDatabase(EventQueue &Events, MisuseLog &Misuse)
    : Events(Events), Misuse(Misuse) {}

ProtocolDatabase::~ProtocolDatabase() = default;

EFI_HANDLE ProtocolDatabase::NewHandle() {
  // The int's value is not used. Its heap address is the handle, which stays the same when the
  // vector grows.
  Handles.push_back(std::make_unique<int>(0));
  return Handles.back().get();
}

bool ProtocolDatabase::KnownHandle(EFI_HANDLE Handle) const {
  return std::any_of(Handles.begin(), Handles.end(),
                     [&](const std::unique_ptr<int> &Known) { return Known.get() == Handle; });
}

// Compares addresses and never reads through Token, so a stray pointer just gives null.
ProtocolDatabase::Registration *ProtocolDatabase::FindRegistration(void *Token) const {
  for (const auto &Candidate : Registrations) {
    if (Candidate.get() == Token) {
      return Candidate.get();
    }
  }
  return nullptr;
}

EFI_STATUS ProtocolDatabase::Install(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                     EFI_INTERFACE_TYPE Type, void *Interface) {
  if (Handle == nullptr || Protocol == nullptr || Type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  if (*Handle != nullptr) {
    if (!KnownHandle(*Handle)) {
      return EFI_INVALID_PARAMETER;
    }
    // A handle holds a protocol at most once. A handle made below needs no such check, as it has
    // no entries yet.
    for (const Entry &Installed : Entries) {
      if (Installed.Handle == *Handle && GuidEqual(Installed.Protocol, *Protocol)) {
        return EFI_INVALID_PARAMETER;
      }
    }
  } else {
    *Handle = NewHandle();
  }
  Entries.push_back({*Handle, *Protocol, Interface});
  for (const auto &Registered : Registrations) {
    if (Registered->Active && GuidEqual(Registered->Protocol, *Protocol)) {
      // A null interface is queued like any other: Locate goes by whether the queue is empty, not
      // by the pointer.
      Registered->Fresh.push_back(Interface);
      Events.MarkPending(Registered->Event);
    }
  }
  // Dispatching comes last, so whatever runs here finds the entry in place and the queues filled,
  // and may register again without disturbing the loop above.
  Events.Dispatch();
  return EFI_SUCCESS;
}

EFI_HANDLE ProtocolDatabase::InstallOwn(const EFI_GUID &Protocol, void *Interface,
                                        EFI_HANDLE Handle) {
  EFI_HANDLE Target = Handle;
  if (Install(&Target, &Protocol, EFI_NATIVE_INTERFACE, Interface) != EFI_SUCCESS) {
    Misuse.Record(RuleOwner::Platform, "the simulation installed a protocol twice on one handle");
    return nullptr;
  }
  return Target;
}

EFI_STATUS ProtocolDatabase::RegisterNotify(const EFI_GUID *Protocol, EFI_EVENT Event,
                                            void **Token) {
  if (Protocol == nullptr || Token == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Events.IsOpen(Event)) {
    return Events.RefuseUse(Event, "RegisterProtocolNotify");
  }
  auto Created = std::make_unique<Registration>();
  Created->Protocol = *Protocol;
  Created->Event = Event;
  *Token = Created.get();
  Registrations.push_back(std::move(Created));
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::Locate(const EFI_GUID *Protocol, void *Token, void **Interface) {
  if (Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = nullptr;
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Token != nullptr) {
    // Each call takes the oldest queued interface: after installs of A and B, three calls give A,
    // B and EFI_NOT_FOUND. The token alone picks the registration; Protocol is not compared with
    // it.
    Registration *Registered = FindRegistration(Token);
    if (Registered == nullptr || Registered->Fresh.empty()) {
      return EFI_NOT_FOUND;
    }
    *Interface = Registered->Fresh.front();
    Registered->Fresh.pop_front();
    return EFI_SUCCESS;
  }
  // Without a token the earliest installation wins on every call, and nothing is used up.
  for (const Entry &Installed : Entries) {
    if (GuidEqual(Installed.Protocol, *Protocol)) {
      *Interface = Installed.Interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

void ProtocolDatabase::EndRegistrationsOf(EFI_EVENT Event) {
  for (const auto &Registered : Registrations) {
    if (Registered->Event == Event) {
      // The registration is kept, so its token still yields what was queued before; Install just
      // adds nothing more to it.
      Registered->Active = false;
    }
  }
}

std::optional<EFI_GUID> ProtocolDatabase::RegisteredProtocol(EFI_EVENT Event) const {
  for (const auto &Registered : Registrations) {
    if (Registered->Event == Event) {
      return Registered->Protocol;
    }
  }
  return std::nullopt;
}

size_t ProtocolDatabase::ActiveRegistrations(const EFI_GUID &Protocol) const {
  return static_cast<size_t>(std::count_if(Registrations.begin(), Registrations.end(),
                                           [&](const std::unique_ptr<Registration> &Registered) {
                                             return Registered->Active &&
                                                    GuidEqual(Registered->Protocol, Protocol);
                                           }));
}

// --- Handlers -----------------------------------------------------------------

EFI_STATUS ServeInstallProtocolInterface(SimFirmware &Firmware, EFI_HANDLE *Handle,
                                         EFI_GUID *Protocol, EFI_INTERFACE_TYPE Type,
                                         VOID *Interface) {
  return Firmware.Protocols().Install(Handle, Protocol, Type, Interface);
}

EFI_STATUS ServeRegisterProtocolNotify(SimFirmware &Firmware, EFI_GUID *Protocol, EFI_EVENT Event,
                                       VOID **Registration) {
  return Firmware.Protocols().RegisterNotify(Protocol, Event, Registration);
}

// A lookup failed by an error still clears the caller's interface pointer.
EFI_STATUS ServeLocateProtocol(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                               EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  if (Fault && EFI_ERROR(*Fault) && Interface != nullptr) {
    *Interface = nullptr;
  }
  return UnderFault(Fault,
                    [&] { return Firmware.Protocols().Locate(Protocol, Registration, Interface); });
}

}  // namespace sim
