// A call into image code carries its two arguments and nothing else of the
// host: every other general register is zero at the callee's first
// instruction. (That the host's own registers are kept across it, every
// boot of the image shows: the host's code after each call relies on them.)
#include "host/hardware/cleared_call.h"

#include <gtest/gtest.h>

#include <cstdint>

// The registers at entry, in this order: RAX, RBX, RSI, RDI, R8 to R15.
extern "C" uint64_t QuenlarProbeSeen[12];
uint64_t QuenlarProbeSeen[12];
// By the UEFI convention: stores what it found, returns First + Second.
extern "C" void QuenlarProbeRegisters();
asm(R"(
  .text
  .globl QuenlarProbeRegisters
  .hidden QuenlarProbeRegisters
  .type QuenlarProbeRegisters, @function
QuenlarProbeRegisters:
  movq %rax, QuenlarProbeSeen+0(%rip)
  movq %rbx, QuenlarProbeSeen+8(%rip)
  movq %rsi, QuenlarProbeSeen+16(%rip)
  movq %rdi, QuenlarProbeSeen+24(%rip)
  movq %r8, QuenlarProbeSeen+32(%rip)
  movq %r9, QuenlarProbeSeen+40(%rip)
  movq %r10, QuenlarProbeSeen+48(%rip)
  movq %r11, QuenlarProbeSeen+56(%rip)
  movq %r12, QuenlarProbeSeen+64(%rip)
  movq %r13, QuenlarProbeSeen+72(%rip)
  movq %r14, QuenlarProbeSeen+80(%rip)
  movq %r15, QuenlarProbeSeen+88(%rip)
  leaq (%rcx,%rdx), %rax
  retq
  .size QuenlarProbeRegisters, .-QuenlarProbeRegisters
)");

namespace {

TEST(ClearedCallTest, OnlyTheArgumentsReachTheCallee) {
  for (uint64_t &Seen : QuenlarProbeSeen) {
    Seen = 0x5A5A5A5A5A5A5A5A;
  }
  const auto *First = reinterpret_cast<const void *>(uintptr_t{0x1000});
  const auto *Second = reinterpret_cast<const void *>(uintptr_t{0x0234});
  const uint64_t Result =
      sim::CallCleared(reinterpret_cast<const void *>(&QuenlarProbeRegisters), First, Second);
  EXPECT_EQ(Result, 0x1234u);
  const char *const Names[] = {"RAX", "RBX", "RSI", "RDI", "R8",  "R9",
                               "R10", "R11", "R12", "R13", "R14", "R15"};
  for (size_t Index = 0; Index < std::size(QuenlarProbeSeen); Index++) {
    EXPECT_EQ(QuenlarProbeSeen[Index], 0u) << Names[Index];
  }
}

}  // namespace
