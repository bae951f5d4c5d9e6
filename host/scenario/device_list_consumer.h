// The consumer side of DeviceListProtocol: the interface sits at the start
// of a page of its own, filled with a canary pattern, so a test can prove
// which bytes the driver wrote. While watched, the page is read-only and
// claimed as a page trap; the first write faults, its offset is recorded,
// and the page is made writable again so the write (and every later one)
// goes through. The first write's
// offset is what shows that List was written before Count; the canary shows
// that nothing but Count and List was written. Each write is also numbered
// among the boot's events: the page is compared with what it held before
// whenever the next event takes its number, so a write comes before the
// first event after it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/firmware/event_sequence.h"
#include "host/hardware/page_trap.h"
#include "uefi/device_list_protocol.h"

namespace sim {

// Which part of the interface a write changed.
enum class DeviceListField { Count, List, Other };

// One change of the page: the field, the offset of its first byte, and what
// it then held: Count's value, whether List is null (0) or not (1), the
// byte of any other offset.
struct DeviceListWrite {
  uint64_t Seq;
  DeviceListField Field;
  size_t Offset;
  uint64_t Value;
};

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

  // Numbers with Numbers each change of the page since the last look, the
  // field of the first trapped write first.
  void NoticeWrites(EventSequence &Numbers);
  const std::vector<DeviceListWrite> &Writes() const { return Seen; }

 private:
  static PageTrap::Outcome OnFirstWrite(void *Owner, uintptr_t Address, ucontext_t &Context);

  uint8_t *Page = nullptr;
  std::unique_ptr<PageTrap> Watched;
  std::atomic<intptr_t> FirstOffset{-1};  // kept when watching stops
  std::vector<uint8_t> Looked;            // the page at the last look
  std::vector<DeviceListWrite> Seen;
};

}  // namespace sim
