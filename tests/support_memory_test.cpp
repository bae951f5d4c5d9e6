/*
 * Checks the memory helpers in two groups: MemZero and MemMove on plain vectors, and the PoolAlloc
 * family against the simulated pool behind Pool(). The first group surrounds the target range with
 * marker bytes, so a write too far on either side shows. The second asks the pool about block
 * sizes, ownership and live blocks, and arms a failure just before the call that is to fail.
 * Blocks a test obtains go back through PoolFree before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "pool_fixture.h"
#include "support/memory.h"
#include "test_bytes.h"

namespace {

// Differs from the zeros MemZero writes and from the values 0 to 31 of Ramp(32), so an untouched
// byte cannot pass for a written one.
constexpr uint8_t kUntouched = 0xCC;

// Gives each byte its own index as value, so a byte copied from the wrong place shows. Values
// would wrap to 0 after 255, which the sizes 32 and 64 used here do not reach.
std::vector<uint8_t> Ramp(size_t Size) {
  std::vector<uint8_t> Bytes(Size);
  std::iota(Bytes.begin(), Bytes.end(), uint8_t{0});
  return Bytes;
}

using MemoryTest = PoolTest;

// Odd offsets keep the 8-byte word stores unaligned.
TEST_F(MemoryTest, MemZeroTouchesExactlyLengthBytes) {
  for (size_t Length : {0u, 1u, 7u, 8u, 9u, 16u, 17u}) {
    SCOPED_TRACE(Length);
    std::vector<uint8_t> Buffer(40, kUntouched);
    EXPECT_EQ(MemZero(Buffer.data() + 3, Length), Buffer.data() + 3);
    for (size_t Index = 0; Index < Buffer.size(); Index++) {
      // With Length 9 the bytes 3 to 11 must be zero while 2 and 12 keep the marker; with Length 0
      // no index is inside.
      bool Inside = Index >= 3 && Index < 3 + Length;
      EXPECT_EQ(Buffer[Index], Inside ? 0 : kUntouched) << "byte " << Index;
    }
  }
}

TEST_F(MemoryTest, MemMoveCopiesExactlyLengthBytes) {
  for (size_t Length : {0u, 1u, 7u, 8u, 9u, 16u, 17u}) {
    SCOPED_TRACE(Length);
    std::vector<uint8_t> Source = Ramp(32);
    std::vector<uint8_t> Destination(40, kUntouched);
    EXPECT_EQ(MemMove(Destination.data() + 5, Source.data() + 1, Length), Destination.data() + 5);
    for (size_t Index = 0; Index < Destination.size(); Index++) {
      bool Inside = Index >= 5 && Index < 5 + Length;
      // Offsets 5 and 1 differ by 4, so byte 5 comes from Source[1]. The subtraction is evaluated
      // only when Inside holds, so it cannot wrap for an Index below 4.
      EXPECT_EQ(Destination[Index], Inside ? Source[Index - 4] : kUntouched) << "byte " << Index;
    }
    EXPECT_EQ(Source, Ramp(32));
  }
}

// A plain forward byte copy would read back the 00 it had just written and fill the buffer with
// it.
TEST_F(MemoryTest, MemMoveShiftsUpByOneWithoutSmearing) {
  ByteVector Buffer = HexBytes("00 01 02 03 04 05 06 07 08 09 CC");
  MemMove(Buffer.data() + 1, Buffer.data(), 10);
  EXPECT_EQ(Buffer, HexBytes("00 00 01 02 03 04 05 06 07 08 09"));
}

// Ten bytes land at 0 to 9, so byte 10 lies outside the destination and keeps its 09, which
// therefore appears twice.
TEST_F(MemoryTest, MemMoveShiftsDownByOne) {
  ByteVector Buffer = HexBytes("CC 00 01 02 03 04 05 06 07 08 09");
  MemMove(Buffer.data(), Buffer.data() + 1, 10);
  EXPECT_EQ(Buffer, HexBytes("00 01 02 03 04 05 06 07 08 09 09"));
}

// Overlaps in both directions and at distances below, at and above one word,
// against the byte-wise copy through a separate buffer that MemMove promises.
TEST_F(MemoryTest, MemMoveOverlapMatchesCopyThroughTemporary) {
  struct Case {
    size_t From, To, Length;
  };
  // Besides the overlaps, {4, 4, 13} copies a range onto itself and {0, 31, 1} has ranges that do
  // not touch. The furthest byte reached is 9 + 25 - 1 = 33, inside the 64-byte buffer.
  const Case Cases[] = {{0, 1, 10}, {0, 3, 20}, {0, 8, 24}, {0, 9, 25}, {1, 0, 10},
                        {3, 0, 20}, {8, 0, 24}, {9, 0, 25}, {4, 4, 13}, {0, 31, 1}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << C.From << " -> " << C.To << " x " << C.Length);
    std::vector<uint8_t> Buffer = Ramp(64);
    std::vector<uint8_t> Expected = Buffer;
    std::vector<uint8_t> Slice(&Buffer[C.From], &Buffer[C.From] + C.Length);
    std::copy(Slice.begin(), Slice.end(), &Expected[C.To]);
    MemMove(Buffer.data() + C.To, Buffer.data() + C.From, C.Length);
    EXPECT_EQ(Buffer, Expected);
  }
}

TEST_F(MemoryTest, PoolAllocTakesBootServicesDataOfTheSize) {
  VOID *Buffer = PoolAlloc(24);
  ASSERT_NE(Buffer, nullptr);
  EXPECT_EQ(Pool().BlockSize(Buffer), 24u);
  PoolFree(Buffer);
  EXPECT_FALSE(Pool().Owns(Buffer));
}

TEST_F(MemoryTest, PoolAllocOfZeroPassesZeroToFirmware) {
  // Counting calls shows that PoolAlloc does not answer a zero size by itself.
  uint64_t CallsBefore = Pool().AllocationCalls();
  VOID *Buffer = PoolAlloc(0);
  EXPECT_EQ(Pool().AllocationCalls(), CallsBefore + 1);
  ASSERT_NE(Buffer, nullptr);  // the simulated firmware hands out a block
  EXPECT_TRUE(Pool().Owns(Buffer));
  EXPECT_EQ(Pool().BlockSize(Buffer), 0u);
  PoolFree(Buffer);
}

TEST_F(MemoryTest, PoolAllocFailureGivesNull) {
  Pool().FailAllocation(1);
  EXPECT_EQ(PoolAlloc(16), nullptr);
}

TEST_F(MemoryTest, PoolFreeOfNullDoesNotReachFirmware) {
  PoolFree(nullptr);
  EXPECT_TRUE(Pool().Errors().empty());
}

TEST_F(MemoryTest, PoolAllocCopyCopiesAndLeavesSourceAlone) {
  ByteVector Source = HexBytes("01 02 03 04 05 06 07 08 09");
  VOID *Copy = PoolAllocCopy(Source.size(), Source.data());
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy, Source.data());
  EXPECT_EQ(Pool().BlockSize(Copy), Source.size());
  EXPECT_EQ(BytesAt(Copy, Source.size()), Source);
  EXPECT_EQ(Source, HexBytes("01 02 03 04 05 06 07 08 09"));
  PoolFree(Copy);

  // A zero-byte copy still yields a block that has to be freed, so null keeps its meaning of
  // failure.
  VOID *Empty = PoolAllocCopy(0, Source.data());
  ASSERT_NE(Empty, nullptr);
  PoolFree(Empty);

  Pool().FailAllocation(1);
  EXPECT_EQ(PoolAllocCopy(Source.size(), Source.data()), nullptr);
}

TEST_F(MemoryTest, PoolAllocCopyOfNullSourceIsRefused) {
  EXPECT_EQ(PoolAllocCopy(8, nullptr), nullptr);
}

class PoolReallocTest : public PoolTest {
 protected:
  // The block outlives the vector passed in, and the caller must free it or hand it to
  // PoolRealloc.
  VOID *PoolBytes(const ByteVector &Bytes) { return PoolAllocCopy(Bytes.size(), Bytes.data()); }
};

// Growing zero-fills the new bytes, shrinking keeps the leading ones, a null
// old buffer gives a zero-filled one; the old buffer is released, so the new
// one is the only block left.
TEST_F(PoolReallocTest, ResizesKeepingLeadingBytesAndReleasesOld) {
  struct Case {
    const char *Name;
    const char *Old;  // null: no old buffer
    // Without an old buffer this size does not affect the result: that row says 8 and still
    // expects ten zero bytes.
    UINTN OldSize;
    UINTN NewSize;
    const char *New;
  };
  const Case Cases[] = {
      {"grow", "03 01 08 00 AA BB CC DD", 8, 12, "03 01 08 00 AA BB CC DD 00 00 00 00"},
      {"shrink", "01 02 03 04 05 06 07 08 09 0A 0B 0C", 12, 8, "01 02 03 04 05 06 07 08"},
      {"no old buffer", nullptr, 8, 10, "00 00 00 00 00 00 00 00 00 00"},
      {"to zero size", "01 02 03 04", 4, 0, ""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    VOID *Old = nullptr;
    if (C.Old != nullptr) {
      Old = PoolBytes(HexBytes(C.Old));
      ASSERT_NE(Old, nullptr);
    }
    VOID *New = PoolRealloc(C.OldSize, C.NewSize, Old);
    ASSERT_NE(New, nullptr);
    // Holds only if PoolRealloc released Old, and if the previous row freed its own New.
    EXPECT_EQ(Pool().LiveBlocks(), 1u);
    EXPECT_EQ(Pool().BlockSize(New), C.NewSize);
    EXPECT_EQ(BytesAt(New, C.NewSize), HexBytes(C.New));
    PoolFree(New);
  }
}

// A failed resize neither frees nor alters Old, so the caller still owns it and has to free it.
TEST_F(PoolReallocTest, FailureLeavesOldBufferWithCaller) {
  VOID *Old = PoolBytes(HexBytes("01 02 03 04 05 06 07 08"));
  ASSERT_NE(Old, nullptr);
  Pool().FailAllocation(1);
  EXPECT_EQ(PoolRealloc(8, 12, Old), nullptr);
  EXPECT_TRUE(Pool().Owns(Old));
  EXPECT_EQ(BytesAt(Old, 8), HexBytes("01 02 03 04 05 06 07 08"));
  PoolFree(Old);
}

}  // namespace
