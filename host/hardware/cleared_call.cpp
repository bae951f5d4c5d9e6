#include "host/hardware/cleared_call.h"

// The host's callee-saved registers go on the stack of the call (the image
// stack, for a guarded call), the arguments to RCX and RDX with the 32
// bytes of shadow space the convention asks for, the callee's address above
// them, and every other register is cleared before the call.
extern "C" uint64_t QuenlarCallCleared(const void *Function, const void *First, const void *Second);
asm(R"(
  .text
  .globl QuenlarCallCleared
  .hidden QuenlarCallCleared
  .type QuenlarCallCleared, @function
  .p2align 4
QuenlarCallCleared:
  .cfi_startproc
  pushq %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  movq %rsp, %rbp
  .cfi_def_cfa_register %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $40, %rsp
  movq %rdi, 32(%rsp)
  movq %rsi, %rcx
  xorl %eax, %eax
  xorl %ebx, %ebx
  xorl %esi, %esi
  xorl %edi, %edi
  xorl %r8d, %r8d
  xorl %r9d, %r9d
  xorl %r10d, %r10d
  xorl %r11d, %r11d
  xorl %r12d, %r12d
  xorl %r13d, %r13d
  xorl %r14d, %r14d
  xorl %r15d, %r15d
  callq *32(%rsp)
  leaq -40(%rbp), %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  .cfi_def_cfa %rsp, 8
  retq
  .cfi_endproc
  .size QuenlarCallCleared, .-QuenlarCallCleared
)");

namespace sim {

uint64_t CallCleared(const void *Function, const void *First, const void *Second) {
  return QuenlarCallCleared(Function, First, Second);
}

}  // namespace sim
