#include "host/scenario/device_list_consumer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sim {

namespace {

bool SameBytes(const uint8_t *Bytes, size_t Count, uint8_t Value) {
  for (size_t Index = 0; Index < Count; Index++) {
    if (Bytes[Index] != Value) {
      return false;
    }
  }
  return true;
}

}  // namespace

PageTrap::Outcome DeviceListConsumer::OnFirstWrite(void *Owner, uintptr_t Address,
                                                   ucontext_t & /*Context*/) {
  auto &Consumer = *static_cast<DeviceListConsumer *>(Owner);
  const auto Page = reinterpret_cast<uintptr_t>(Consumer.Page);
  intptr_t Unset = -1;
  // Succeeds only while the offset is still -1, so a later fault cannot replace the first one.
  Consumer.FirstOffset.compare_exchange_strong(Unset, static_cast<intptr_t>(Address - Page));
  // The page must be writable before resuming, or the retried write would fault again.
  mprotect(Consumer.Page, kPageSize, PROT_READ | PROT_WRITE);
  return PageTrap::Outcome::Resume;
}

DeviceListConsumer::DeviceListConsumer() {
  void *Mapped =
      mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mapped == MAP_FAILED) {
    std::abort();
  }
  Page = static_cast<uint8_t *>(Mapped);
  std::memset(Page, kCanary, kPageSize);
  Looked.assign(Page, Page + kPageSize);
}

void DeviceListConsumer::NoticeWrites(EventSequence &Numbers) {
  if (std::memcmp(Looked.data(), Page, kPageSize) == 0) {
    return;
  }
  constexpr size_t CountAt = offsetof(DeviceListProtocol, Count);
  constexpr size_t ListAt = offsetof(DeviceListProtocol, List);
  struct Change {
    DeviceListField Field;
    size_t Offset;
    uint64_t Value;
  };
  std::vector<Change> Changes;
  for (size_t Offset = 0; Offset < kPageSize; Offset++) {
    if (Looked[Offset] == Page[Offset]) {
      continue;
    }
    if (Offset == CountAt) {
      Changes.push_back({DeviceListField::Count, CountAt, Page[CountAt]});
    } else if (Offset >= ListAt && Offset < ListAt + sizeof(void *)) {
      Changes.push_back({DeviceListField::List, ListAt, Interface()->List != nullptr ? 1u : 0u});
      Offset = ListAt + sizeof(void *) - 1;
    } else {
      Changes.push_back({DeviceListField::Other, Offset, Page[Offset]});
    }
  }
  // The trap saw which write came first; the rest keep the page's order.
  if (const std::optional<size_t> First = FirstWriteOffset(); First && Seen.empty()) {
    std::stable_partition(Changes.begin(), Changes.end(), [&](const Change &Made) {
      const size_t Size = Made.Field == DeviceListField::List ? sizeof(void *) : 1;
      return *First >= Made.Offset && *First < Made.Offset + Size;
    });
  }
  // Taken before numbering: a number may look at the page again.
  Looked.assign(Page, Page + kPageSize);
  for (const Change &Made : Changes) {
    Seen.push_back({Numbers.Next(), Made.Field, Made.Offset, Made.Value});
  }
}

DeviceListConsumer::~DeviceListConsumer() {
  StopWatching();
  munmap(Page, kPageSize);
}

void DeviceListConsumer::Watch() {
  if (Watched) {
    return;
  }
  FirstOffset.store(-1);
  pi::Expected<std::unique_ptr<PageTrap>> Claimed =
      PageTrap::Claim(reinterpret_cast<uintptr_t>(Page), kPageSize, OnFirstWrite, this);
  if (!Claimed) {
    std::abort();  // more consumers watched at once than any test needs
  }
  Watched = std::move(Claimed).Take();
  mprotect(Page, kPageSize, PROT_READ);
}

void DeviceListConsumer::StopWatching() {
  if (!Watched) {
    return;
  }
  mprotect(Page, kPageSize, PROT_READ | PROT_WRITE);
  Watched.reset();
}

std::optional<size_t> DeviceListConsumer::FirstWriteOffset() const {
  intptr_t Offset = FirstOffset.load();
  if (Offset < 0) {
    return std::nullopt;
  }
  return static_cast<size_t>(Offset);
}

bool DeviceListConsumer::CountWritten() const {
  return Page[offsetof(DeviceListProtocol, Count)] != kCanary;
}

bool DeviceListConsumer::ListWritten() const {
  return !SameBytes(Page + offsetof(DeviceListProtocol, List), sizeof(void *), kCanary);
}

bool DeviceListConsumer::Written() const {
  return FirstWriteOffset().has_value() || CountWritten() || ListWritten() || !OtherBytesIntact();
}

// Checks the bytes before Count, between Count and List, and from List's end to the page's end. An
// empty range counts as intact.
bool DeviceListConsumer::OtherBytesIntact() const {
  constexpr size_t CountAt = offsetof(DeviceListProtocol, Count);
  constexpr size_t ListAt = offsetof(DeviceListProtocol, List);
  return SameBytes(Page, CountAt, kCanary) &&
         SameBytes(Page + CountAt + 1, ListAt - CountAt - 1, kCanary) &&
         SameBytes(Page + ListAt + sizeof(void *), kPageSize - ListAt - sizeof(void *), kCanary);
}

}  // namespace sim
