// Byte-level helpers for tests: readable expectations written as hex text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "uefi/device_path.h"

using ByteVector = std::vector<uint8_t>;

// "02 01 0C 00" (blanks, commas and line ends between bytes optional) to
// bytes; a malformed expectation throws.
ByteVector HexBytes(const std::string &Text);

// The parts one after the other.
ByteVector Concat(std::initializer_list<ByteVector> Parts);

// The first Size bytes at Pointer.
ByteVector BytesAt(const void *Pointer, size_t Size);

// The whole node as its Length field counts it (empty for null).
ByteVector NodeBytes(const EFI_DEVICE_PATH_PROTOCOL *Node);

// The whole path up to and including the end-of-entire-path node, found by
// walking the Length fields (empty for null).
ByteVector PathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path);

// Uppercase hex with blanks between bytes, for failure messages.
std::string HexText(const ByteVector &Bytes);
