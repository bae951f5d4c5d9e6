#include "host/image/image_stack.h"

#include <sanitizer/asan_interface.h>
#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The sanitizer follows the stack pointer's moves only when told of them.
#if defined(__SANITIZE_ADDRESS__)
#define QUENLAR_IMAGE_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENLAR_IMAGE_STACK_ASAN 1
#endif
#endif
#ifdef QUENLAR_IMAGE_STACK_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

// Under memcheck a registered stack is one the program may move onto.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define QUENLAR_IMAGE_STACK_REGISTER(Low, High) VALGRIND_STACK_REGISTER(Low, High)
#else
#define QUENLAR_IMAGE_STACK_REGISTER(Low, High) 0
#endif

// Moves the stack pointer to Top, calls Function(Argument) there and moves
// it back. The host's stack pointer is kept in memory of its own, not on
// either stack nor in a register the image is trusted to preserve.
extern "C" void QuenlarImageStackCall(void *Top, void (*Function)(void *), void *Argument);
extern "C" __attribute__((visibility("hidden"))) uintptr_t QuenlarImageStackHostPointer = 0;
asm(R"(
  .text
  .globl QuenlarImageStackCall
  .hidden QuenlarImageStackCall
  .type QuenlarImageStackCall, @function
  .p2align 4
QuenlarImageStackCall:
  .cfi_startproc
  pushq %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  movq %rsp, %rbp
  .cfi_def_cfa_register %rbp
  movq %rsp, QuenlarImageStackHostPointer(%rip)
  movq %rdi, %rsp
  movq %rdx, %rdi
  callq *%rsi
  movq QuenlarImageStackHostPointer(%rip), %rsp
  popq %rbp
  .cfi_def_cfa %rsp, 8
  retq
  .cfi_endproc
  .size QuenlarImageStackCall, .-QuenlarImageStackCall
)");

namespace sim {

namespace {

// As much as a thread of the host gets by default, since the host services
// the image calls run here too; pages are only taken once touched.
constexpr size_t kStackSize = 8 << 20;
// Inaccessible on both sides; wide enough that a frame of the image cannot
// step over one.
constexpr size_t kGuardSize = 64 << 10;

// The usable part of the mapping: [Low, High). High is page-aligned, so a
// call made with it as the stack pointer starts on a 16-byte boundary.
struct Mapping {
  uint8_t *Low = nullptr;
  uint8_t *High = nullptr;
};

// Where the stack is mapped when that space is free: below the image space
// and the pool's, at the same place on every run, so the image's addresses
// compare the same way with those of its pool blocks whatever the host
// mapped before (a copy's direction, and so the instructions it takes,
// follows from how they compare).
constexpr uintptr_t kStackSpace = 0x0F000000;

void *MapStackSpace(size_t Length) {
  void *Mapped = mmap(reinterpret_cast<void *>(kStackSpace), Length, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (Mapped != MAP_FAILED && Mapped != reinterpret_cast<void *>(kStackSpace)) {
    munmap(Mapped, Length);  // a kernel that takes the address as a hint only
    Mapped = MAP_FAILED;
  }
  if (Mapped == MAP_FAILED) {
    Mapped = mmap(nullptr, Length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  }
  return Mapped;
}

// Mapped once and kept for the life of the process, like the alternate
// signal stack.
const Mapping &TheStack() {
  static const Mapping Stack = [] {
    void *Mapped = MapStackSpace(kGuardSize + kStackSize + kGuardSize);
    uint8_t *Low = static_cast<uint8_t *>(Mapped) + kGuardSize;
    if (Mapped == MAP_FAILED || mprotect(Low, kStackSize, PROT_READ | PROT_WRITE) != 0) {
      std::fprintf(stderr, "image guard: cannot map the image stack: %s\n", std::strerror(errno));
      std::abort();
    }
    static_cast<void>(QUENLAR_IMAGE_STACK_REGISTER(Low, Low + kStackSize - 1));
    return Mapping{Low, Low + kStackSize};
  }();
  return Stack;
}

#ifdef QUENLAR_IMAGE_STACK_ASAN
void StartSwitch(void **FakeStackSave, const void *Bottom, size_t Size) {
  __sanitizer_start_switch_fiber(FakeStackSave, Bottom, Size);
}
void FinishSwitch(void *FakeStackSave, const void **Bottom, size_t *Size) {
  __sanitizer_finish_switch_fiber(FakeStackSave, Bottom, Size);
}
#else
void StartSwitch(void ** /*FakeStackSave*/, const void * /*Bottom*/, size_t /*Size*/) {}
void FinishSwitch(void * /*FakeStackSave*/, const void ** /*Bottom*/, size_t * /*Size*/) {}
#endif

volatile sig_atomic_t gSwitching = 0;
// The sanitizer was told the call is on the image stack.
volatile sig_atomic_t gOnImageStack = 0;
// The host's stack, for the way back, and its frames the sanitizer keeps
// apart from real ones.
void *gHostFakeStack = nullptr;
const void *gHostBottom = nullptr;
size_t gHostSize = 0;

struct Pending {
  void (*Function)(void *);
  void *Argument;
};

__attribute__((no_sanitize("address"))) void OnImageStack(void *Raw) {
  FinishSwitch(nullptr, &gHostBottom, &gHostSize);
  gOnImageStack = 1;
  gSwitching = 0;
  const auto *Call = static_cast<const Pending *>(Raw);
  Call->Function(Call->Argument);
  gSwitching = 1;
  gOnImageStack = 0;
  // The image stack's frames are all gone.
  StartSwitch(nullptr, gHostBottom, gHostSize);
}

}  // namespace

__attribute__((no_sanitize("address"))) void ImageStack::Run(void (*Function)(void *),
                                                             void *Argument) {
  const Mapping &Stack = TheStack();
  Pending Call{Function, Argument};
  gSwitching = 1;
  StartSwitch(&gHostFakeStack, Stack.Low, kStackSize);
  QuenlarImageStackCall(Stack.High, OnImageStack, &Call);
  FinishSwitch(gHostFakeStack, nullptr, nullptr);
  gSwitching = 0;
}

bool ImageStack::Switching() {
  return gSwitching != 0;
}

void ImageStack::Abandoned(uintptr_t GuardFrame) {
  if (gOnImageStack != 0) {
    StartSwitch(nullptr, gHostBottom, gHostSize);
    FinishSwitch(gHostFakeStack, nullptr, nullptr);
    gOnImageStack = 0;
  }
  gSwitching = 0;
  const Mapping &Stack = TheStack();
  ASAN_UNPOISON_MEMORY_REGION(Stack.Low, kStackSize);
  // The host's frames from the guard's down to the switch; the part below
  // the stack pointer there is unused.
  const uintptr_t Low = (QuenlarImageStackHostPointer - 256) & ~static_cast<uintptr_t>(0xFFF);
  if (Low < GuardFrame) {
    ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void *>(Low), GuardFrame - Low);
  }
}

}  // namespace sim
