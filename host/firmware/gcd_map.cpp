/*
 * Keeps an address space as a sorted list of adjoining descriptors that together cover [0, Limit).
 * A change first checks its arguments and the descriptors it would touch, so a refused call leaves
 * the map as it was. It then goes through ForRange, which cuts the list at the range's ends,
 * alters the pieces inside and joins equal neighbours again. Searches and queries read the same
 * list.
 */
#include "host/firmware/gcd_map.h"

#include "uefi/dxe_services.h"
#include "uefi/status.h"

namespace sim {

GcdMap::GcdMap(uint64_t Limit, uint32_t TypeLimit) : AddressLimit(Limit), TypeCount(TypeLimit) {
  GcdEntry Whole;
  Whole.Length = Limit;
  Map.push_back(Whole);
}

// Compares Length with the room left above Base, because Base + Length could wrap. With a limit of
// 0x10000 and Base 0xFFFF, a length of 1 fits and 2 does not.
bool GcdMap::InSpace(uint64_t Base, uint64_t Length) const {
  return Base < AddressLimit && Length <= AddressLimit - Base;
}

void GcdMap::SplitAt(uint64_t Address) {
  for (size_t Index = 0; Index < Map.size(); Index++) {
    GcdEntry &Entry = Map[Index];
    // Strict on both sides: an address already on a boundary needs no cut, which would leave a
    // descriptor of length zero.
    if (Address > Entry.Base && Address < Entry.End()) {
      GcdEntry Upper = Entry;
      Upper.Base = Address;
      Upper.Length = Entry.End() - Address;
      Entry.Length = Address - Entry.Base;
      // The insertion may move the elements, so Entry must not be used after it.
      Map.insert(Map.begin() + static_cast<std::ptrdiff_t>(Index) + 1, Upper);
      return;
    }
  }
}

void GcdMap::Merge() {
  std::vector<GcdEntry> Merged;
  for (const GcdEntry &Entry : Map) {
    if (!Merged.empty() && Merged.back().SameState(Entry)) {
      Merged.back().Length += Entry.Length;
    } else {
      Merged.push_back(Entry);
    }
  }
  Map = std::move(Merged);
}

template <typename Change>
void GcdMap::ForRange(uint64_t Base, uint64_t Length, Change Apply) {
  // Both cuts come first, so that each descriptor lies wholly inside or outside the range.
  // Changing [0x2000, 0x3000) in a single [0, 0x10000) yields three descriptors, of which Apply
  // sees the middle one.
  SplitAt(Base);
  SplitAt(Base + Length);
  for (GcdEntry &Entry : Map) {
    if (Entry.Base >= Base && Entry.End() <= Base + Length) {
      Apply(Entry);
    }
  }
  Merge();
}

std::vector<GcdEntry> GcdMap::Overlapping(uint64_t First, uint64_t Last) const {
  std::vector<GcdEntry> Found;
  for (const GcdEntry &Entry : Map) {
    // Last is inclusive. Callers pass Base + Length - 1, so they must refuse a zero length
    // beforehand.
    if (Entry.Base <= Last && Entry.End() - 1 >= First) {
      Found.push_back(Entry);
    }
  }
  return Found;
}

EFI_STATUS GcdMap::Add(uint32_t Type, uint64_t Base, uint64_t Length, uint64_t Capabilities) {
  if (Length == 0 || Type == 0 || Type >= TypeCount) {
    return EFI_INVALID_PARAMETER;
  }
  if (!InSpace(Base, Length)) {
    return EFI_UNSUPPORTED;
  }
  for (const GcdEntry &Entry : Overlapping(Base, Base + Length - 1)) {
    if (Entry.Type != 0) {
      return EFI_ACCESS_DENIED;
    }
  }
  // Non-existent space allocated ahead of its addition stays its owner's.
  ForRange(Base, Length, [&](GcdEntry &Entry) {
    Entry.Type = Type;
    Entry.Capabilities = Capabilities;
    Entry.Attributes = 0;
  });
  return EFI_SUCCESS;
}

bool GcdMap::RangeFreeOfType(uint64_t Base, uint64_t Length, uint32_t Type) const {
  if (!InSpace(Base, Length)) {
    return false;
  }
  for (const GcdEntry &Entry : Overlapping(Base, Base + Length - 1)) {
    // A null Image marks a descriptor as free, which is why Allocate refuses a null Image.
    if (Entry.Type != Type || Entry.Image != nullptr) {
      return false;
    }
  }
  return true;
}

bool GcdMap::SearchFree(uint32_t AllocateType, uint32_t Type, uint64_t Alignment, uint64_t Length,
                        uint64_t MaxAddress, uint64_t *Found) const {
  // Alignment is a power of two's exponent: 12 gives the mask 0xFFF.
  const uint64_t AlignMask = (1ULL << Alignment) - 1;
  const bool TopDown = AllocateType == EfiGcdAllocateAnySearchTopDown ||
                       AllocateType == EfiGcdAllocateMaxAddressSearchTopDown;
  const bool Bounded = AllocateType == EfiGcdAllocateMaxAddressSearchBottomUp ||
                       AllocateType == EfiGcdAllocateMaxAddressSearchTopDown;
  for (size_t Step = 0; Step < Map.size(); Step++) {
    const GcdEntry &Entry = Map[TopDown ? Map.size() - 1 - Step : Step];
    if (Entry.Type != Type || Entry.Image != nullptr || Entry.Length < Length) {
      continue;
    }
    // A bounded search may use the part of a range at or below the limit.
    uint64_t Top = Entry.End();
    // Comparing with Top - 1 keeps MaxAddress + 1 from wrapping when MaxAddress is the highest
    // 64-bit value.
    if (Bounded && MaxAddress < Top - 1) {
      Top = MaxAddress + 1;
    }
    // The limit may lie below this descriptor; the first test then keeps the subtraction from
    // wrapping.
    if (Top < Entry.Base || Top - Entry.Base < Length) {
      continue;
    }
    // For [0x1800, 0x5000), length 0x1000 and alignment 12, bottom-up gives 0x2000 and top-down
    // 0x4000.
    uint64_t Candidate =
        TopDown ? ((Top - Length) & ~AlignMask) : ((Entry.Base + AlignMask) & ~AlignMask);
    // Rounding may have pushed the candidate out of the usable part.
    if (Candidate < Entry.Base || Candidate + Length > Top) {
      continue;
    }
    *Found = Candidate;
    return true;
  }
  return false;
}

EFI_STATUS GcdMap::Allocate(uint32_t AllocateType, uint32_t Type, uint64_t Alignment,
                            uint64_t Length, uint64_t *Base, EFI_HANDLE Image, EFI_HANDLE Device) {
  if (Base == nullptr || Image == nullptr || Length == 0 || Type >= TypeCount ||
      AllocateType >= EfiGcdMaxAllocateType || Alignment >= 64) {
    return EFI_INVALID_PARAMETER;
  }
  // The address to take, or the highest usable one in a bounded search; it is overwritten only on
  // success.
  uint64_t Address = *Base;
  if (AllocateType == EfiGcdAllocateAddress) {
    if ((Address & ((1ULL << Alignment) - 1)) != 0 || !RangeFreeOfType(Address, Length, Type)) {
      return EFI_NOT_FOUND;
    }
  } else if (!SearchFree(AllocateType, Type, Alignment, Length, *Base, &Address)) {
    return EFI_NOT_FOUND;
  }
  ForRange(Address, Length, [&](GcdEntry &Entry) {
    Entry.Image = Image;
    Entry.Device = Device;
  });
  *Base = Address;
  return EFI_SUCCESS;
}

EFI_STATUS GcdMap::Describe(uint64_t Address, GcdEntry *Entry) const {
  if (Entry == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (const GcdEntry &Candidate : Map) {
    if (Address >= Candidate.Base && Address < Candidate.End()) {
      *Entry = Candidate;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS GcdMap::SetAttributes(uint64_t Base, uint64_t Length, uint64_t Attributes) {
  if (Length == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (!InSpace(Base, Length)) {
    return EFI_UNSUPPORTED;
  }
  for (const GcdEntry &Entry : Overlapping(Base, Base + Length - 1)) {
    // One descriptor lacking a requested capability refuses the whole range: capabilities 0xF
    // admit attributes 0x8 but not 0x18.
    if (Entry.Type == 0 || (Attributes & ~Entry.Capabilities) != 0) {
      return EFI_UNSUPPORTED;
    }
  }
  ForRange(Base, Length, [&](GcdEntry &Entry) { Entry.Attributes = Attributes; });
  return EFI_SUCCESS;
}

}  // namespace sim
