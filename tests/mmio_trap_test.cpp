// Trapped MMIO: the decoder accepts exactly the 32-bit move forms it can
// emulate (pinned here as hand-assembled bytes), a live trap forwards real
// accesses to the bus in order, and the built image uses only those forms.
#include "host/hardware/mmio_trap.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "host/hardware/mmio_move.h"
#include "host/image/pe_image.h"

namespace {

using sim::MmioAccess;
using sim::MmioMove;
using Kind = sim::MmioMove::Kind;

// The values are the x86-64 register numbers as ModRM, SIB and REX bits encode them, so one name
// serves both as an index into Gpr and as the expected MmioMove register. The order is fixed by
// the processor: RSP is 4 and RBP is 5, and R8 to R15 need a REX bit.
enum Reg : unsigned {
  RAX,
  RCX,
  RDX,
  RBX,
  RSP,
  RBP,
  RSI,
  RDI,
  R8,
  R9,
  R10,
  R11,
  R12,
  R13,
  R14,
  R15
};

// It lies above 4 GiB, so a RIP-relative address that lost its high half would not match.
constexpr uint64_t kRip = 0x00007F0000001000;

// Distinct values per register, so a wrong register choice shows.
sim::TrapRegisters SampleRegisters() {
  sim::TrapRegisters Registers{};
  for (unsigned Index = 0; Index < 16; Index++) {
    // No register is zero, so leaving out a base or an index changes the computed address too. RAX
    // gets 0x1000 and R15 gets 0x10000.
    Registers.Gpr[Index] = 0x1000 * (Index + 1);
  }
  Registers.Rip = kRip;
  return Registers;
}

// One accepted instruction and what decoding it must yield. Register counts only for loads and
// register stores, Immediate only for immediate stores; the other one is a filler zero.
struct Encoding {
  const char *Text;
  // Holds exactly one instruction with nothing after it, because the test takes its size as the
  // expected length.
  std::vector<uint8_t> Code;
  Kind Op;
  uint64_t Address;  // with SampleRegisters()
  unsigned Register;
  uint32_t Immediate;
};

// GoogleTest finds this overload through the namespace of Encoding and then names a failing case
// by its assembly text instead of dumping the struct.
void PrintTo(const Encoding &Case, std::ostream *Stream) {
  *Stream << Case.Text;
}

// Addresses worked out from SampleRegisters(): RAX=0x1000, RCX=0x2000,
// RDX=0x3000, RSP=0x5000, R8=0x9000, R9=0xA000, R12=0xD000, R13=0xE000.
const Encoding kSupported[] = {
    {"mov eax,[rcx]", {0x8B, 0x01}, Kind::Load, 0x2000, RAX, 0},
    {"mov [rcx],edx", {0x89, 0x11}, Kind::StoreRegister, 0x2000, RDX, 0},
    {"mov dword [rcx],0x12345678",
     {0xC7, 0x01, 0x78, 0x56, 0x34, 0x12},
     Kind::StoreImmediate,
     0x2000,
     0,
     0x12345678},
    {"mov eax,[r8]", {0x41, 0x8B, 0x00}, Kind::Load, 0x9000, RAX, 0},
    {"mov [rcx],r9d", {0x44, 0x89, 0x09}, Kind::StoreRegister, 0x2000, R9, 0},
    {"mov r15d,[rdx]", {0x44, 0x8B, 0x3A}, Kind::Load, 0x3000, R15, 0},
    {"mov eax,[rcx+8]", {0x8B, 0x41, 0x08}, Kind::Load, 0x2008, RAX, 0},
    {"mov eax,[rcx-8]", {0x8B, 0x41, 0xF8}, Kind::Load, 0x1FF8, RAX, 0},
    {"mov eax,[rcx+0x100]", {0x8B, 0x81, 0x00, 0x01, 0x00, 0x00}, Kind::Load, 0x2100, RAX, 0},
    {"mov eax,[rdx+rcx*4]", {0x8B, 0x04, 0x8A}, Kind::Load, 0x3000 + 0x2000 * 4, RAX, 0},
    {"mov eax,[rax+r9]", {0x42, 0x8B, 0x04, 0x08}, Kind::Load, 0x1000 + 0xA000, RAX, 0},
    {"mov eax,[rsp]", {0x8B, 0x04, 0x24}, Kind::Load, 0x5000, RAX, 0},
    {"mov eax,[r12]", {0x41, 0x8B, 0x04, 0x24}, Kind::Load, 0xD000, RAX, 0},
    {"mov eax,[r13+0]", {0x41, 0x8B, 0x45, 0x00}, Kind::Load, 0xE000, RAX, 0},
    {"mov eax,[disp32] (SIB, no base, no index)",
     {0x8B, 0x04, 0x25, 0x00, 0x10, 0x00, 0x00},
     Kind::Load,
     0x1000,
     RAX,
     0},
    // disp32 is sign-extended, so this form cannot reach 0xF0000000.
    {"mov eax,[0xF00000B8] (SIB disp32)",
     {0x8B, 0x04, 0x25, 0xB8, 0x00, 0x00, 0xF0},
     Kind::Load,
     0xFFFFFFFFF00000B8,
     RAX,
     0},
    {"mov eax,[r12*1+disp32] (REX.X makes index 100 r12)",
     {0x42, 0x8B, 0x04, 0x25, 0x10, 0x00, 0x00, 0x00},
     Kind::Load,
     0xD010,
     RAX,
     0},
    {"mov dword [disp32],imm (SIB)",
     {0xC7, 0x04, 0x25, 0xBC, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
     Kind::StoreImmediate,
     0xBC,
     0,
     1},
    {"mov eax,[rip+0x10]",
     {0x8B, 0x05, 0x10, 0x00, 0x00, 0x00},
     Kind::Load,
     kRip + 6 + 0x10,
     RAX,
     0},
    {"mov eax,[moffs64]",
     {0xA1, 0xB8, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00},
     Kind::Load,
     0xF00000B8,
     RAX,
     0},
    {"mov [moffs64],eax",
     {0xA3, 0xBC, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00},
     Kind::StoreRegister,
     0xF00000BC,
     RAX,
     0},
    {"rex mov [moffs64],eax",
     {0x40, 0xA3, 0, 0, 0, 0xF0, 0, 0, 0, 0},
     Kind::StoreRegister,
     0xF0000000,
     RAX,
     0},
};

class SupportedForm : public ::testing::TestWithParam<Encoding> {};

TEST_P(SupportedForm, DecodesWithItsExactLength) {
  const Encoding &Case = GetParam();
  MmioMove Move{};
  ASSERT_TRUE(sim::DecodeMmioMove(Case.Code.data(), Case.Code.size(), SampleRegisters(), Move));
  EXPECT_EQ(Move.Op, Case.Op);
  EXPECT_EQ(Move.Address, Case.Address);
  EXPECT_EQ(Move.Length, Case.Code.size());
  // An immediate store has no source register and the other forms have no immediate, so only the
  // field that the form defines is compared.
  if (Case.Op == Kind::StoreImmediate) {
    EXPECT_EQ(Move.Immediate, Case.Immediate);
  } else {
    EXPECT_EQ(Move.Register, Case.Register);
  }
  // One byte short of the instruction is not enough, and decoding never
  // needs a byte past it.
  EXPECT_FALSE(
      sim::DecodeMmioMove(Case.Code.data(), Case.Code.size() - 1, SampleRegisters(), Move));
}

// Test names must be unique and made of letters, digits and underscores. The index keeps them
// apart where the replaced punctuation was the only difference: "mov eax,[rcx+8]" and "mov
// eax,[rcx-8]" both turn into mov_eax__rcx_8_, but get the prefixes 6_ and 7_.
INSTANTIATE_TEST_SUITE_P(Encodings, SupportedForm, ::testing::ValuesIn(kSupported),
                         [](const auto &Info) {
                           std::string Name = std::to_string(Info.index) + "_";
                           for (const char *Text = Info.param.Text; *Text != 0; Text++) {
                             // The cast matters because isalnum is undefined for a negative char.
                             Name += std::isalnum(static_cast<unsigned char>(*Text)) ? *Text : '_';
                           }
                           return Name;
                         });

struct Refused {
  const char *Text;
  std::vector<uint8_t> Code;
};

// Many entries are one prefix or one field away from a supported form. 48 8B 01 is the accepted 8B
// 01 with REX.W in front, 8B C1 has a register where memory is needed, and C7 09 differs from C7
// 01 only in the ModRM opcode extension. The last two run out of bytes before any opcode.
const Refused kUnsupported[] = {
    {"mov rax,[rcx] (REX.W, 64-bit)", {0x48, 0x8B, 0x01}},
    {"mov [rcx],rdx (REX.W)", {0x48, 0x89, 0x11}},
    {"mov qword [rcx],imm (REX.W)", {0x48, 0xC7, 0x01, 0, 0, 0, 0}},
    {"mov rax,[moffs64] (REX.W)", {0x48, 0xA1, 0, 0, 0, 0xF0, 0, 0, 0, 0}},
    {"mov [rcx],dx (16-bit)", {0x66, 0x89, 0x11}},
    {"mov [rcx],dl (8-bit)", {0x88, 0x11}},
    {"mov eax,[ecx] (32-bit address)", {0x67, 0x8B, 0x01}},
    {"mov eax,fs:[rcx]", {0x64, 0x8B, 0x01}},
    {"mov eax,ecx (no memory operand)", {0x8B, 0xC1}},
    {"C7 /1 is not a move", {0xC7, 0x09, 0, 0, 0, 0}},
    {"movzx eax,byte [rcx]", {0x0F, 0xB6, 0x01}},
    {"rep movsd", {0xF3, 0xA5}},
    {"add [rcx],edx", {0x01, 0x11}},
    {"lock xchg", {0xF0, 0x87, 0x11}},
    {"empty", {}},
    {"rex alone", {0x41}},
};

// The empty case passes size 0 and possibly a null pointer, so the decoder has to check the size
// before it reads a byte.
TEST(MmioDecode, RefusesEveryOtherForm) {
  for (const Refused &Case : kUnsupported) {
    MmioMove Move{};
    EXPECT_FALSE(sim::DecodeMmioMove(Case.Code.data(), Case.Code.size(), SampleRegisters(), Move))
        << Case.Text;
  }
}

// An x86 instruction is at most 15 bytes long. The buffer offers 20 bytes, each of them a REX
// prefix with no opcode behind it, so decoding must end in a refusal.
TEST(MmioDecode, ReadsOnlyFifteenBytesAtMost) {
  // Redundant REX prefixes would make this longer than any instruction.
  std::vector<uint8_t> Code(20, 0x40);
  MmioMove Move{};
  EXPECT_FALSE(sim::DecodeMmioMove(Code.data(), Code.size(), SampleRegisters(), Move));
}

// The moves are built by hand, which tests execution without the decoder or a signal. They select
// indirect register 0x42, write 0xCAFE0001 to it through the data register and read it back into
// R9.
TEST(MmioExecute, LoadZeroExtendsAndStoresTakeTheLowHalf) {
  sim::SimMmioBus Bus;
  sim::TrapRegisters Registers = SampleRegisters();
  Registers.Gpr[RDX] = 0xAAAAAAAA00000042;  // only the low half is stored
  Registers.Gpr[R9] = 0xFFFFFFFFFFFFFFFF;   // a 32-bit load clears the high half

  // The fields are operation, address, register, immediate and length. The lengths 2, 11 and 3
  // only have to add up in Rip below.
  MmioMove Select{Kind::StoreRegister, sim::SimMmioBus::kIndexRegister, RDX, 0, 2};
  sim::ExecuteMmioMove(Select, Registers, Bus);
  MmioMove Store{Kind::StoreImmediate, sim::SimMmioBus::kDataRegister, 0, 0xCAFE0001, 11};
  sim::ExecuteMmioMove(Store, Registers, Bus);
  MmioMove Load{Kind::Load, sim::SimMmioBus::kDataRegister, R9, 0, 3};
  sim::ExecuteMmioMove(Load, Registers, Bus);

  EXPECT_EQ(Registers.Gpr[R9], 0xCAFE0001u);
  EXPECT_EQ(Registers.Gpr[RDX], 0xAAAAAAAA00000042u);
  // Each move must step Rip past itself, 16 bytes in all here. In a live trap an unchanged Rip
  // would run the same instruction again and fault forever.
  EXPECT_EQ(Registers.Rip, kRip + 2 + 11 + 3);
  EXPECT_EQ(Bus.IndirectRegisters().at(0x42), 0xCAFE0001u);
  std::vector<MmioAccess> Expected = {
      {MmioAccess::Op::Write, 0xF00000B8, 0x42},
      {MmioAccess::Op::Write, 0xF00000BC, 0xCAFE0001},
      {MmioAccess::Op::Read, 0xF00000BC, 0xCAFE0001},
  };
  EXPECT_EQ(Bus.Trace(), Expected);
}

// Accesses with fixed encodings, made through inline assembly so the
// compiler cannot pick another form; instrumentation never sees them.
void StoreRegisterForm(uint64_t Address, uint32_t Value) {
  // %k1 picks the 32-bit name of the register, which fixes the operand size. The memory clobber
  // keeps the compiler from moving other memory accesses across this one.
  asm volatile("movl %k1, (%0)" : : "r"(Address), "r"(Value) : "memory");
}
// Both registers need a REX extension bit, and the displacement of 4 is added by the instruction:
// passing 0xF00000B8 reads 0xF00000BC.
uint32_t LoadExtendedRegisterForm(uint64_t Address) {
  // The compiler guarantees the named register only where the variable is an operand of an asm
  // statement, so the statement follows at once.
  register uint64_t Base asm("r13") = Address;
  register uint32_t Value asm("r14");
  asm volatile("movl 4(%1), %0" : "=r"(Value) : "r"(Base) : "memory");
  return Value;
}
void StoreImmediateForm(uint64_t Address) {
  asm volatile("movl $0x0000C0DE, (%0)" : : "r"(Address) : "memory");
}
// The form with a full 64-bit address exists only for the accumulator, hence the "a" constraint.
void StoreAbsoluteForm(uint32_t Value) {
  asm volatile("movabsl %%eax, 0xF00000B8" : : "a"(Value) : "memory");
}
uint32_t LoadAbsoluteForm() {
  uint32_t Value;
  asm volatile("movabsl 0xF00000BC, %%eax" : "=a"(Value) : : "memory");
  return Value;
}

// The form the compiler chooses for a plain volatile access; not
// instrumented, since the window lies in AddressSanitizer's shadow gap.
__attribute__((no_sanitize("address"), noinline)) uint32_t CompilerRead(uint64_t Address) {
  // Volatile makes the compiler perform the read exactly as written, so one call gives one trace
  // entry.
  return *reinterpret_cast<volatile uint32_t *>(Address);
}
__attribute__((no_sanitize("address"), noinline)) void CompilerWrite(uint64_t Address,
                                                                     uint32_t Value) {
  *reinterpret_cast<volatile uint32_t *>(Address) = Value;
}

TEST(MmioTrapLive, ForwardsEveryAccessInOrderWithItsValue) {
  sim::SimMmioBus Bus;
  Bus.SetIndirectRegister(0x10, 0x11111111);
  auto Armed = sim::MmioTrap::Arm(Bus);
  ASSERT_TRUE(Armed.Ok()) << Armed.Error().Message;
  const std::unique_ptr<sim::MmioTrap> Trap = std::move(Armed).Take();
  ASSERT_NE(Trap, nullptr);

  StoreRegisterForm(0xF00000B8, 0x10);
  uint32_t First = LoadExtendedRegisterForm(0xF00000B8);  // the data register
  StoreImmediateForm(0xF00000BC);
  StoreAbsoluteForm(0x20);
  CompilerWrite(0xF00000BC, 0x22222222);
  StoreAbsoluteForm(0x10);
  uint32_t Second = LoadAbsoluteForm();
  uint32_t Index = CompilerRead(0xF00000B8);
  uint32_t Elsewhere = CompilerRead(0xF0000FFC);

  EXPECT_EQ(First, 0x11111111u);
  EXPECT_EQ(Second, 0xC0DEu);
  EXPECT_EQ(Index, 0x10u);
  EXPECT_EQ(Elsewhere, 0xFFFFFFFFu);
  std::vector<MmioAccess> Expected = {
      {MmioAccess::Op::Write, 0xF00000B8, 0x10},
      {MmioAccess::Op::Read, 0xF00000BC, 0x11111111},
      {MmioAccess::Op::Write, 0xF00000BC, 0xC0DE},
      {MmioAccess::Op::Write, 0xF00000B8, 0x20},
      {MmioAccess::Op::Write, 0xF00000BC, 0x22222222},
      {MmioAccess::Op::Write, 0xF00000B8, 0x10},
      {MmioAccess::Op::Read, 0xF00000BC, 0xC0DE},
      {MmioAccess::Op::Read, 0xF00000B8, 0x10},
      {MmioAccess::Op::Read, 0xF0000FFC, 0xFFFFFFFF},
  };
  EXPECT_EQ(Bus.Trace(), Expected);
  EXPECT_EQ(Trap->TrappedAccesses(), Expected.size());
  EXPECT_EQ(Bus.IndirectRegisters().at(0x20), 0x22222222u);
}

// Where the system refuses to copy the faulting code through the kernel (a
// seccomp filter here, in a child process), the trap reads it directly and
// goes on forwarding accesses.
[[noreturn]] void TrapWhereCodeCannotBeCopied() {
  sock_filter Filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_process_vm_readv, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog Program{sizeof(Filter) / sizeof(Filter[0]), Filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) != 0) {
    std::_Exit(2);
  }
  sim::SimMmioBus Bus;
  auto Trap = sim::MmioTrap::Arm(Bus);
  StoreRegisterForm(0xF00000B8, 0x10);
  const uint32_t Index = CompilerRead(0xF00000B8);
  std::_Exit(Index == 0x10 && Bus.Trace().size() == 2 ? 0 : 1);
}

// A seccomp filter cannot be removed once installed, so it has to live in the child process that
// EXPECT_EXIT starts; the other tests keep their system calls.
TEST(MmioTrapDeathTest, WorksWhereTheCodeCannotBeCopiedThroughTheKernel) {
  EXPECT_EXIT(TrapWhereCodeCannotBeCopied(), ::testing::ExitedWithCode(0), "");
}

TEST(MmioTrapLive, OneTrapAtATimeAndThePageIsReleased) {
  sim::SimMmioBus Bus;
  auto Trap = sim::MmioTrap::Arm(Bus);
  ASSERT_TRUE(Trap.Ok()) << Trap.Error().Message;
  ASSERT_NE(*Trap, nullptr);
  auto Second = sim::MmioTrap::Arm(Bus);
  ASSERT_FALSE(Second.Ok());
  EXPECT_NE(Second.Error().Message.find("already trapped"), std::string::npos)
      << Second.Error().Message;
  EXPECT_EQ(Second.Error().Offset, 0u);
  Trap->reset();
  auto Again = sim::MmioTrap::Arm(Bus);
  ASSERT_TRUE(Again.Ok()) << Again.Error().Message;
  EXPECT_NE(*Again, nullptr);
}

// Only its address matters, as a mark to recognise in the sigaction result.
void MarkerHandler(int, siginfo_t *, void *) {}

TEST(MmioTrapLive, RestoresThePreviousHandler) {
  struct sigaction Marker {};
  Marker.sa_sigaction = MarkerHandler;
  Marker.sa_flags = SA_SIGINFO;
  sigemptyset(&Marker.sa_mask);
  struct sigaction Saved {};
  ASSERT_EQ(sigaction(SIGSEGV, &Marker, &Saved), 0);
  {
    sim::SimMmioBus Bus;
    auto Trap = sim::MmioTrap::Arm(Bus);
    ASSERT_TRUE(Trap.Ok()) << Trap.Error().Message;
    ASSERT_NE(*Trap, nullptr);
  }
  struct sigaction Now {};
  sigaction(SIGSEGV, &Saved, &Now);
  EXPECT_EQ(Now.sa_sigaction, &MarkerHandler);
}

// A form the trap cannot emulate must not be skipped or misread: the
// process dies, naming the instruction.
TEST(MmioTrapDeathTest, UnsupportedAccessIsFatal) {
  EXPECT_DEATH(
      {
        sim::SimMmioBus Bus;
        auto Trap = sim::MmioTrap::Arm(Bus);
        uint64_t Address = 0xF00000B8;
        asm volatile("movq %0, (%0)" : : "r"(Address) : "memory");
      },
      "unsupported access to 0xf00000b8");
}

// Code that runs in the window itself (a jump there) cannot be decoded:
// the handler says so instead of faulting on the code, and the fault goes on.
TEST(MmioTrapDeathTest, ExecutingTheWindowIsReportedAsUnsupported) {
  EXPECT_DEATH(
      {
        sim::SimMmioBus Bus;
        auto Trap = sim::MmioTrap::Arm(Bus);
        asm volatile("jmp *%0" : : "r"(sim::MmioTrap::kWindowBase + 0x10));
      },
      "unsupported access to 0xf0000010 by the instruction at 0xf0000010: \\(not readable\\)");
}

TEST(MmioTrapDeathTest, FaultsOutsideTheWindowStillFault) {
  EXPECT_DEATH(
      {
        sim::SimMmioBus Bus;
        auto Trap = sim::MmioTrap::Arm(Bus);
        uint64_t Address = 0x10;
        uint32_t Value;
        asm volatile("movl (%1), %0" : "=r"(Value) : "r"(Address) : "memory");
      },
      "");
}

// The efi directory is a sibling of the binary directory: with /b/bin the result is
// /b/bin/../efi/Name. Without the variable the path is relative to the working directory.
std::string BuiltFile(const std::string &Name) {
  if (const char *Bin = std::getenv("QUENLAR_BIN_DIR")) {
    return std::string(Bin) + "/../efi/" + Name;
  }
  return "build/efi/" + Name;
}

// The image's own MMIO helpers, found through the linker map, consist of
// one supported move and a return: nothing else in the image can touch the
// window, since every access goes through them.
TEST(MmioTrapImage, BuiltHelpersUseSupportedForms) {
  std::ifstream Map(BuiltFile("QuenlarSbDxe.map"));
  if (!Map) {
    GTEST_SKIP() << "the PE image is not built in this configuration";
  }
  std::string Text((std::istreambuf_iterator<char>(Map)), std::istreambuf_iterator<char>());
  std::smatch Preferred;
  ASSERT_TRUE(
      std::regex_search(Text, Preferred, std::regex("Preferred load address is ([0-9a-fA-F]+)")));
  const uint64_t PreferredBase = std::stoull(Preferred[1].str(), nullptr, 16);
  auto RvaOf = [&](const std::string &Mangled) -> uint64_t {
    std::smatch Match;
    std::regex Line("\\s" + std::regex_replace(Mangled, std::regex("\\?"), "\\?") +
                    "\\s+([0-9a-fA-F]{16})\\s");
    EXPECT_TRUE(std::regex_search(Text, Match, Line)) << Mangled << " is not in the map";
    return Match.empty() ? 0 : std::stoull(Match[1].str(), nullptr, 16) - PreferredBase;
  };
  const uint64_t Read = RvaOf("?MmioRead32@@YAI_K@Z");
  const uint64_t Write = RvaOf("?MmioWrite32@@YAX_KI@Z");
  ASSERT_NE(Read, 0u);
  ASSERT_NE(Write, 0u);

  sim::SimMmioBus Bus;
  auto Loaded = sim::PeImage::Load(BuiltFile("QuenlarSbDxe.efi"), Bus);
  ASSERT_TRUE(Loaded.Ok()) << Loaded.Error().Message;
  const std::unique_ptr<sim::PeImage> Image = std::move(Loaded).Take();
  ASSERT_NE(Image, nullptr);

  // Microsoft x64: the address arrives in RCX, the value in EDX.
  sim::TrapRegisters Registers = SampleRegisters();
  MmioMove Move{};
  ASSERT_TRUE(sim::DecodeMmioMove(Image->Base() + Read, 15, Registers, Move))
      << "MmioRead32 starts with a form the trap does not emulate";
  EXPECT_EQ(Move.Op, Kind::Load);
  EXPECT_EQ(Move.Address, Registers.Gpr[RCX]);
  EXPECT_EQ(Move.Register, RAX);
  EXPECT_EQ(Image->Base()[Read + Move.Length], 0xC3) << "MmioRead32 is more than one move";

  ASSERT_TRUE(sim::DecodeMmioMove(Image->Base() + Write, 15, Registers, Move))
      << "MmioWrite32 starts with a form the trap does not emulate";
  EXPECT_EQ(Move.Op, Kind::StoreRegister);
  EXPECT_EQ(Move.Address, Registers.Gpr[RCX]);
  EXPECT_EQ(Move.Register, RDX);
  EXPECT_EQ(Image->Base()[Write + Move.Length], 0xC3) << "MmioWrite32 is more than one move";
}

}  // namespace
