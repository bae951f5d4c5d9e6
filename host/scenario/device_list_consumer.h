// The consumer side of DeviceListProtocol: the interface sits at the start
// of a page of its own, filled with a canary pattern, so a test can prove
// which bytes the driver wrote. While watched, the page is read-only and
// claimed as a page trap; the first write faults, its offset is recorded,
// and the page is made writable again so the write (and every later one)
// goes through. The first write's
// offset is what shows that List was written before Count; the canary shows
// that nothing but Count and List was written.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/hardware/page_trap.h"
#include "uefi/device_list_protocol.h"

namespace sim {

class DeviceListConsumer {
 public:
  static constexpr uint8_t kCanary = 0xC3;
  static constexpr size_t kPageSize = 0x1000;

  DeviceListConsumer();
  DeviceListConsumer(const DeviceListConsumer &) = delete;
  DeviceListConsumer &operator=(const DeviceListConsumer &) = delete;
  ~DeviceListConsumer();

  DeviceListProtocol *Interface() const { return reinterpret_cast<DeviceListProtocol *>(Page); }

  // Arms the first-write trap and forgets an earlier first write.
  void Watch();
  void StopWatching();

  // Offset of the first byte the driver wrote, when a write was trapped.
  std::optional<size_t> FirstWriteOffset() const;
  bool CountWritten() const;
  bool ListWritten() const;
  bool Written() const;
  // Every byte of the page other than Count and List still holds the canary.
  bool OtherBytesIntact() const;

 private:
  static PageTrap::Outcome OnFirstWrite(void *Owner, uintptr_t Address, ucontext_t &Context);

  uint8_t *Page = nullptr;
  std::unique_ptr<PageTrap> Watched;
  std::atomic<intptr_t> FirstOffset{-1};  // kept when watching stops
};

}  // namespace sim
