#include "host/scenario/device_list_consumer.h"

#include <sys/mman.h>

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
  Consumer.FirstOffset.compare_exchange_strong(Unset, static_cast<intptr_t>(Address - Page));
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

bool DeviceListConsumer::OtherBytesIntact() const {
  constexpr size_t CountAt = offsetof(DeviceListProtocol, Count);
  constexpr size_t ListAt = offsetof(DeviceListProtocol, List);
  return SameBytes(Page, CountAt, kCanary) &&
         SameBytes(Page + CountAt + 1, ListAt - CountAt - 1, kCanary) &&
         SameBytes(Page + ListAt + sizeof(void *), kPageSize - ListAt - sizeof(void *), kCanary);
}

}  // namespace sim
