// Handles and the protocol database: installed interfaces, lookups, and
// registrations whose events are signalled when their protocol is
// installed.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/firmware/event_queue.h"
#include "uefi/uefi.h"

namespace sim {

class ProtocolDatabase {
 public:
  ProtocolDatabase(EventQueue &Events, MisuseLog &Misuse);
  ProtocolDatabase(const ProtocolDatabase &) = delete;
  ProtocolDatabase &operator=(const ProtocolDatabase &) = delete;
  ~ProtocolDatabase();

  EFI_HANDLE NewHandle();

  EFI_STATUS Install(EFI_HANDLE *Handle, const EFI_GUID *Protocol, EFI_INTERFACE_TYPE Type,
                     void *Interface);
  // The simulation's own installation: on Handle, or on a new handle when
  // it is null. The handle; null (and misuse) when Handle has it already.
  EFI_HANDLE InstallOwn(const EFI_GUID &Protocol, void *Interface, EFI_HANDLE Handle);
  EFI_STATUS RegisterNotify(const EFI_GUID *Protocol, EFI_EVENT Event, void **Registration);
  EFI_STATUS Locate(const EFI_GUID *Protocol, void *Registration, void **Interface);
  // Ends the registrations that signal Event (it has been closed).
  void EndRegistrationsOf(EFI_EVENT Event);
  size_t ActiveRegistrations(const EFI_GUID &Protocol) const;
  // The protocol of Event's first registration, ended or not.
  std::optional<EFI_GUID> RegisteredProtocol(EFI_EVENT Event) const;

 private:
  struct Registration {
    EFI_GUID Protocol;
    EFI_EVENT Event;
    bool Active = true;
    std::deque<void *> Fresh;  // installed since registering, not yet located
  };
  struct Entry {
    EFI_HANDLE Handle;
    EFI_GUID Protocol;
    void *Interface;
  };

  bool KnownHandle(EFI_HANDLE Handle) const;
  Registration *FindRegistration(void *Token) const;

  EventQueue &Events;
  MisuseLog &Misuse;
  std::vector<std::unique_ptr<int>> Handles;  // a handle is the address of one
  std::vector<Entry> Entries;
  std::vector<std::unique_ptr<Registration>> Registrations;
};

}  // namespace sim
