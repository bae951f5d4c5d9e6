// Plain models of the numeric and address conversions, written from their
// rules with the standard library, for the fuzz targets to compare against.
// Each works on a zero-terminated UTF-16 text held in a vector.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace reference {

// The error statuses use the 64-bit EFI_STATUS encoding, top bit set plus a small code, so a
// target can compare them directly with what firmware code returns. kAllOnes is both the largest
// value and the result reported on overflow.
constexpr uint64_t kAllOnes = ~0ULL;
constexpr uint64_t kSuccess = 0;
constexpr uint64_t kInvalidParameter = 0x8000000000000002ULL;
constexpr uint64_t kUnsupported = 0x8000000000000003ULL;
constexpr uint64_t kBufferTooSmall = 0x8000000000000005ULL;

inline bool IsDigit(char16_t C) {
  return C >= u'0' && C <= u'9';
}
inline bool IsHex(char16_t C) {
  return IsDigit(C) || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}
inline bool IsBlank(char16_t C) {
  return C == u' ' || C == u'\t';
}
// Needs a character that IsHex accepts. Lowercase letters lie above uppercase ones in UTF-16, so
// one comparison tells them apart: 'B' gives 11.
inline uint64_t HexValue(char16_t C) {
  return IsDigit(C) ? C - u'0' : (C >= u'a' ? C - u'a' + 10 : C - u'A' + 10);
}

struct Number {
  uint64_t Status;
  uint64_t Value;
  size_t End;  // index of the first character not consumed
};

// Texts handed to the models are far below the length limit.
inline Number Dec(const char16_t *T) {
  size_t I = 0;
  while (IsBlank(T[I]))
    I++;
  while (T[I] == u'0')
    I++;
  uint64_t Value = 0;
  for (; IsDigit(T[I]); I++) {
    uint64_t D = T[I] - u'0';
    // Tests before multiplying, so Value never wraps. With Value 1844674407370955161, a next digit
    // of 5 still fits and 6 does not; End then stays on the digit that overflowed.
    if (Value > (kAllOnes - D) / 10) {
      return {kUnsupported, kAllOnes, I};
    }
    Value = Value * 10 + D;
  }
  return {kSuccess, Value, I};
}

inline Number Hex(const char16_t *T) {
  size_t I = 0;
  while (IsBlank(T[I]))
    I++;
  while (T[I] == u'0')
    I++;
  if (T[I] == u'x' || T[I] == u'X') {
    // An "x" counts only right after a zero. Otherwise nothing is consumed, and End is 0 even if
    // blanks were skipped.
    if (I > 0 && T[I - 1] == u'0') {
      I++;
    } else {
      return {kSuccess, 0, 0};
    }
  }
  uint64_t Value = 0;
  for (; IsHex(T[I]); I++) {
    uint64_t D = HexValue(T[I]);
    if (Value > (kAllOnes - D) / 16) {
      return {kUnsupported, kAllOnes, I};
    }
    Value = Value * 16 + D;
  }
  return {kSuccess, Value, I};
}

inline uint64_t Param(const char16_t *T) {
  size_t I = 0;
  while (T[I] == u' ')
    I++;
  while (T[I] == u'0')
    I++;
  // The scan only picks the base; the conversion starts again from T. Only spaces are skipped
  // here, so a tab before "0x10" selects Dec, which stops at the "x" with 0.
  return (T[I] == u'x' || T[I] == u'X') ? Hex(T).Value : Dec(T).Value;
}

struct Bytes {
  uint64_t Status;
  std::vector<uint8_t> Value;
};

inline Bytes HexToBytes(const char16_t *T, uint64_t Length, uint64_t DestinationSize) {
  // Length counts characters, two per byte. The order of the checks decides which status wins when
  // several rules are broken.
  if (Length > 1000000 || Length % 2 != 0)
    return {kInvalidParameter, {}};
  if (DestinationSize < Length / 2)
    return {kBufferTooSmall, {}};
  for (uint64_t I = 0; I < Length; I++) {
    if (!IsHex(T[I]))
      return {kUnsupported, {}};
  }
  std::vector<uint8_t> Out;
  for (uint64_t I = 0; I < Length; I += 2) {
    Out.push_back(static_cast<uint8_t>(HexValue(T[I]) * 16 + HexValue(T[I + 1])));
  }
  return {kSuccess, Out};
}

inline std::optional<std::array<uint8_t, 16>> Guid(const char16_t *T) {
  // A terminator fails this check, so the Byte reads below stay inside the text. Characters after
  // the 36th are not looked at.
  for (size_t I = 0; I < 36; I++) {
    bool Hyphen = I == 8 || I == 13 || I == 18 || I == 23;
    if (Hyphen ? T[I] != u'-' : !IsHex(T[I]))
      return std::nullopt;
  }
  auto Byte = [&](size_t At) {
    return static_cast<uint8_t>(HexValue(T[At]) * 16 + HexValue(T[At + 1]));
  };
  std::array<uint8_t, 16> G{};
  // The first three fields are stored little-endian: "00112233" becomes 33 22 11 00. The last
  // eight bytes keep text order.
  for (size_t I = 0; I < 4; I++)
    G[I] = Byte(6 - 2 * I);
  G[4] = Byte(11);
  G[5] = Byte(9);
  G[6] = Byte(16);
  G[7] = Byte(14);
  G[8] = Byte(19);
  G[9] = Byte(21);
  for (size_t I = 0; I < 6; I++)
    G[10 + I] = Byte(24 + 2 * I);
  return G;
}

inline std::optional<std::array<uint8_t, 4>> Ipv4(const char16_t *T) {
  std::array<uint8_t, 4> A{};
  size_t I = 0;
  for (size_t K = 0; K < 4; K++) {
    // Dec would skip blanks and take an empty number as 0, so a digit is required first.
    if (!IsDigit(T[I]))
      return std::nullopt;
    Number N = Dec(T + I);
    if (N.Status != kSuccess || N.Value > 255)
      return std::nullopt;
    A[K] = static_cast<uint8_t>(N.Value);
    I += N.End;
    if (K < 3) {
      if (T[I] != u'.')
        return std::nullopt;
      I++;
    }
  }
  // Each "/" may carry a prefix length; the first "/" without digits after
  // it ends the address.
  while (T[I] == u'/') {
    I++;
    if (!IsDigit(T[I]))
      break;
    Number N = Dec(T + I);
    if (N.Status != kSuccess || N.Value > 32)
      return std::nullopt;
    I += N.End;
  }
  return A;
}

inline std::optional<std::array<uint8_t, 16>> Ipv6(const char16_t *T) {
  std::array<uint8_t, 16> Read{};
  size_t N = 0;
  // Byte position of the "::" gap in Read, once one is seen.
  std::optional<size_t> Z;
  bool Prefix = false;
  size_t I = 0;
  for (;;) {
    if (!IsHex(T[I])) {
      // The previous round consumed one colon, so a colon here completes "::". A second gap, or a
      // missing number after "/", is refused.
      if (T[I] != u':' || Prefix || Z || N >= 16)
        return std::nullopt;
      I++;
      Z = N;
      if (N == 0) {
        if (T[I] != u':')
          return std::nullopt;
        I++;
      }
    }
    if (!IsHex(T[I])) {
      if (T[I] != u'/')
        break;
    } else if (Prefix) {
      Number P = Dec(T + I);
      if (P.Status != kSuccess || P.End == 0 || P.Value > 128)
        return std::nullopt;
      break;
    } else {
      Number G = Hex(T + I);
      // End includes leading zeros, so "00001" is refused despite its small value.
      if (G.Status != kSuccess || G.End > 4)
        return std::nullopt;
      Read[N] = static_cast<uint8_t>(G.Value >> 8);
      Read[N + 1] = static_cast<uint8_t>(G.Value);
      N += 2;
      I += G.End;
    }
    if (T[I] == u'/') {
      Prefix = true;
      I++;
    } else if (T[I] == u':') {
      // Stopping after eight groups keeps the next write inside Read.
      if (N == 16)
        break;
      I++;
    } else {
      break;
    }
  }
  if (N == 16) {
    if (Z)
      return std::nullopt;
    return Read;
  }
  if (!Z)
    return std::nullopt;
  std::array<uint8_t, 16> A{};
  for (size_t K = 0; K < *Z; K++)
    A[K] = Read[K];
  // Groups after the gap move to the end: "1::2:3" has Z = 2 and N = 6, so bytes 2 to 5 land at 12
  // to 15.
  for (size_t K = *Z; K < N; K++)
    A[16 - N + K] = Read[K];
  return A;
}

}  // namespace reference
