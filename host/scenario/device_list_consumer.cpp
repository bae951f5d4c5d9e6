#include "host/scenario/device_list_consumer.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

constexpr int kSlots = 8;

struct WatchSlot {
  std::atomic<uintptr_t> Page{0};
  std::atomic<intptr_t> FirstOffset{-1};
};

WatchSlot gSlots[kSlots];
int gActiveSlots = 0;
struct sigaction gPrevious;

bool SameBytes(const uint8_t *Bytes, size_t Count, uint8_t Value) {
  for (size_t Index = 0; Index < Count; Index++) {
    if (Bytes[Index] != Value) {
      return false;
    }
  }
  return true;
}

// Faults that are not on a watched page go to whatever handled SIGSEGV
// before; with none, the default action ends the process as it would have.
void ForwardFault(int Signal, siginfo_t *Info, void *Context) {
  if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
    gPrevious.sa_sigaction(Signal, Info, Context);
    return;
  }
  if ((gPrevious.sa_flags & SA_SIGINFO) == 0 && gPrevious.sa_handler != SIG_DFL &&
      gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(Signal);
    return;
  }
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigaction(SIGSEGV, &Default, nullptr);
}

void OnWatchFault(int Signal, siginfo_t *Info, void *Context) {
  const auto Address = reinterpret_cast<uintptr_t>(Info->si_addr);
  for (WatchSlot &Slot : gSlots) {
    uintptr_t Page = Slot.Page.load();
    if (Page != 0 && Address >= Page && Address - Page < DeviceListConsumer::kPageSize) {
      intptr_t Unset = -1;
      Slot.FirstOffset.compare_exchange_strong(Unset, static_cast<intptr_t>(Address - Page));
      mprotect(reinterpret_cast<void *>(Page), DeviceListConsumer::kPageSize,
               PROT_READ | PROT_WRITE);
      return;
    }
  }
  ForwardFault(Signal, Info, Context);
}

}  // namespace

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
  if (Slot >= 0) {
    return;
  }
  for (int Index = 0; Index < kSlots; Index++) {
    if (gSlots[Index].Page.load() == 0) {
      Slot = Index;
      break;
    }
  }
  if (Slot < 0) {
    std::abort();  // more consumers watched at once than any test needs
  }
  if (gActiveSlots++ == 0) {
    struct sigaction Handler {};
    Handler.sa_sigaction = OnWatchFault;
    Handler.sa_flags = SA_SIGINFO;
    sigemptyset(&Handler.sa_mask);
    sigaction(SIGSEGV, &Handler, &gPrevious);
  }
  gSlots[Slot].FirstOffset.store(-1);
  gSlots[Slot].Page.store(reinterpret_cast<uintptr_t>(Page));
  mprotect(Page, kPageSize, PROT_READ);
}

void DeviceListConsumer::StopWatching() {
  if (Slot < 0) {
    return;
  }
  mprotect(Page, kPageSize, PROT_READ | PROT_WRITE);
  // The recorded offset stays readable after the slot is given back.
  LastFirstOffset = gSlots[Slot].FirstOffset.load();
  gSlots[Slot].Page.store(0);
  if (--gActiveSlots == 0) {
    sigaction(SIGSEGV, &gPrevious, nullptr);
  }
  Slot = -1;
}

std::optional<size_t> DeviceListConsumer::FirstWriteOffset() const {
  intptr_t Offset = Slot >= 0 ? gSlots[Slot].FirstOffset.load() : LastFirstOffset;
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
