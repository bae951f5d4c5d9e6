// The consumer side of DeviceListProtocol: the interface sits at the start
// of a page of its own, filled with a canary pattern, so a test can prove
// which bytes the driver wrote. While watched, the page is read-only; the
// first write faults, its offset is recorded, and the page is made writable
// again so the write (and every later one) goes through. The first write's
// offset is what shows that List was written before Count; the canary shows
// that nothing but Count and List was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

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

  // Arms the first-write trap. Must be undone (or the consumer destroyed)
  // before any SIGSEGV handler installed after it is removed.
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
  uint8_t *Page = nullptr;
  int Slot = -1;
  intptr_t LastFirstOffset = -1;  // kept when watching stops
};

}  // namespace sim
