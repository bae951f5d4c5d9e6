// The PCD protocol's token table: pointer values by token number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "uefi/base_types.h"

namespace sim {

class PcdTokens {
 public:
  void SetPointer(UINTN Token, std::vector<uint8_t> Value);
  // The board name PCD, a null-terminated UCS-2 string.
  void SetBoardName(const std::u16string &Name);
  void Remove(UINTN Token);
  // Null for a token without a value.
  void *Pointer(UINTN Token);

 private:
  std::map<UINTN, std::vector<uint8_t>> Values;
};

}  // namespace sim
