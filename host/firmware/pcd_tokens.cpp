#include "host/firmware/pcd_tokens.h"

#include <cstring>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
#include "uefi/platform_pcd.h"

namespace sim {

// Replacing a value invalidates pointers handed out earlier for its token.
void PcdTokens::SetPointer(UINTN Token, std::vector<uint8_t> Value) {
  Values[Token] = std::move(Value);
}

void PcdTokens::SetBoardName(const std::u16string &Name) {
  // The extra zeroed character terminates the string: a 4-character name takes 10 bytes.
  std::vector<uint8_t> Bytes((Name.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(Bytes.data(), Name.data(), Name.size() * sizeof(char16_t));
  SetPointer(BoardNameToken, std::move(Bytes));
}

void PcdTokens::Remove(UINTN Token) {
  Values.erase(Token);
}

void *PcdTokens::Pointer(UINTN Token) {
  auto Found = Values.find(Token);
  return Found == Values.end() ? nullptr : Found->second.data();
}

// --- Handlers -----------------------------------------------------------------

VOID *ServeGetPtr(SimFirmware &Firmware, UINTN Token) {
  return Firmware.Pcd().Pointer(Token);
}

}  // namespace sim
