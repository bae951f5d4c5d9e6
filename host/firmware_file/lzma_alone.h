// LZMA in the "alone" stream form that firmware decompressors read: one
// properties byte, the 32-bit dictionary size, the 64-bit uncompressed size,
// then the LZMA1 stream. Firmware allocates its output from that size, so
// the size is always written and the stream carries no end marker.
#pragma once

#include <cstdint>

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/read_error.h"

namespace fwfile {

constexpr size_t kLzmaAloneHeaderSize = 13;

// An error when liblzma fails (only for want of memory).
pi::Expected<Bytes> LzmaAloneCompress(ByteView Data);

// The data, or what is wrong with the stream (offsets from its start). A
// stream that claims more than MaxSize bytes is refused before anything is
// decoded.
pi::Expected<Bytes> LzmaAloneDecompress(ByteView Stream, uint64_t MaxSize);

}  // namespace fwfile
