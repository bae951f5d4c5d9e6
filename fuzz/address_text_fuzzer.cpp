// HexTextToBytes, TextToGuid, TextToIpv4 and TextToIpv6 on arbitrary UTF-16
// text, compared with plain models of their rules. Every destination is a
// guarded heap block: a conversion writes its whole output on success and
// nothing at all on failure.
#include <algorithm>
#include <cstring>

#include "fuzz_common.h"
#include "reference_text.h"
#include "support/address_text.h"

namespace {

// Fills the output area as well as the guards, so an untouched byte can be recognised; a stray
// write of this same value goes unseen.
constexpr uint8_t kGuard = 0xCC;

// A destination of Size bytes, 8-byte aligned, after eight guard bytes and
// before one, in a block of its own.
struct Guarded {
  static constexpr size_t kFront = 8;
  // For Size 4 the block has 13 bytes: 0 to 7 and 12 are guards, 8 to 11 the output. Size 0 still
  // leaves both guards in place.
  explicit Guarded(size_t Size) : Bytes(kFront + Size + 1, kGuard) {}
  uint8_t *Data() { return Bytes.data() + kFront; }
  std::vector<uint8_t> Inner() const {
    return std::vector<uint8_t>(Bytes.begin() + kFront, Bytes.end() - 1);
  }
  bool GuardsIntact() const {
    return Bytes.back() == kGuard && std::all_of(Bytes.begin(), Bytes.begin() + kFront,
                                                 [](uint8_t B) { return B == kGuard; });
  }
  std::vector<uint8_t> Bytes;
};

void CheckHexBytes(const std::vector<CHAR16> &Text, uint64_t Length, uint64_t DestinationSize) {
  Guarded Destination(DestinationSize);
  EFI_STATUS Status = HexTextToBytes(Text.data(), Length, Destination.Data(), DestinationSize);
  reference::Bytes Expected = reference::HexToBytes(Text.data(), Length, DestinationSize);
  std::string Case = "HexTextToBytes length " + std::to_string(Length) + " size " +
                     std::to_string(DestinationSize);
  FUZZ_CHECK(Destination.GuardsIntact(), Case + ": wrote outside the destination");
  FUZZ_CHECK(Status == Expected.Status, Case + ": status " + std::to_string(Status));
  // Bytes that the model does not supply must still hold the guard: if it gives 2 bytes for a size
  // of 5, the last 3 stay 0xCC. The model's value must fit in DestinationSize, or the copy would
  // overrun Want.
  std::vector<uint8_t> Want(DestinationSize, kGuard);
  std::copy(Expected.Value.begin(), Expected.Value.end(), Want.begin());
  FUZZ_CHECK(Destination.Inner() == Want, Case + ": bytes " + fuzz::Hex(Destination.Inner()));
}

// Out must be a fresh block of N bytes that the conversion behind Status has already written to.
// An empty Expected means the text must be refused, with the output left as it was.
template <size_t N, typename Model>
void CheckAddress(const char *What, EFI_STATUS Status, Guarded &Out, const Model &Expected) {
  FUZZ_CHECK(Out.GuardsIntact(), std::string(What) + ": wrote outside its output");
  FUZZ_CHECK((Status == reference::kSuccess) == Expected.has_value(),
             std::string(What) + ": status " + std::to_string(Status));
  if (Expected) {
    FUZZ_CHECK(Out.Inner() == std::vector<uint8_t>(Expected->begin(), Expected->end()),
               std::string(What) + ": gave " + fuzz::Hex(Out.Inner()));
  } else {
    FUZZ_CHECK(Status == reference::kUnsupported,
               std::string(What) + ": failure status " + std::to_string(Status));
    FUZZ_CHECK(Out.Inner() == std::vector<uint8_t>(N, kGuard),
               std::string(What) + ": failure wrote its output");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  std::vector<CHAR16> Text = fuzz::DecodeText(Data, Size);
  const std::vector<CHAR16> Original = Text;
  // Leaves out the final unit; an empty Text would wrap this to a huge count.
  const uint64_t Characters = Text.size() - 1;

  // Lengths around the text's own, destinations just large enough, one byte
  // short and roomy.
  const uint64_t Even = Characters & ~1ULL;
  for (uint64_t Length :
       {uint64_t{0}, uint64_t{2}, Even, Characters, Even + 2, uint64_t{1000002}}) {
    for (uint64_t Spare : {uint64_t{0}, uint64_t{3}}) {
      // Skips lengths far past the text, which would need large destinations: with 5 characters
      // the limit is 18, so 0, 2, 4, 5 and 6 run but 1000002 does not.
      if (Length <= 2 * (Characters + 4)) {
        CheckHexBytes(Text, Length, Length / 2 + Spare);
      }
    }
    // Below 2, Length / 2 - 1 would wrap around; Length 2 gives an empty destination.
    if (Length >= 2 && Length <= 2 * (Characters + 4)) {
      CheckHexBytes(Text, Length, Length / 2 - 1);
    }
  }
  // The huge length runs for every input here, against a destination of just 4 bytes.
  CheckHexBytes(Text, 1000002, 4);
  Guarded Unused(4);
  FUZZ_CHECK(HexTextToBytes(nullptr, 2, Unused.Data(), 4) == reference::kInvalidParameter,
             "null text");
  FUZZ_CHECK(HexTextToBytes(Text.data(), 2, nullptr, 4) == reference::kInvalidParameter,
             "null destination");

  // The eight front guard bytes also keep this output aligned for the cast to EFI_GUID.
  Guarded Guid(16);
  CheckAddress<16>("TextToGuid", TextToGuid(Text.data(), reinterpret_cast<EFI_GUID *>(Guid.Data())),
                   Guid, reference::Guid(Text.data()));
  Guarded Ipv4(4);
  CheckAddress<4>("TextToIpv4", TextToIpv4(Text.data(), Ipv4.Data()), Ipv4,
                  reference::Ipv4(Text.data()));
  Guarded Ipv6(16);
  CheckAddress<16>("TextToIpv6", TextToIpv6(Text.data(), Ipv6.Data()), Ipv6,
                   reference::Ipv6(Text.data()));

  FUZZ_CHECK(Text == Original, "a parser changed its text");
  return 0;
}
