// The few C library routines that the compiler calls on its own for block
// copies, clears and compares. Nothing else in the image provides them, as
// it links without any library. Byte loops, kept small: these move records
// of a few dozen bytes.
#include <stddef.h>

extern "C" {

void *memset(void *Destination, int Value, size_t Count) {
  auto *To = static_cast<unsigned char *>(Destination);
#pragma clang loop vectorize(disable) interleave(disable)
  for (size_t Index = 0; Index < Count; Index++) {
    To[Index] = static_cast<unsigned char>(Value);
  }
  return Destination;
}

void *memcpy(void *Destination, const void *Source, size_t Count) {
  auto *To = static_cast<unsigned char *>(Destination);
  const auto *From = static_cast<const unsigned char *>(Source);
#pragma clang loop vectorize(disable) interleave(disable)
  for (size_t Index = 0; Index < Count; Index++) {
    To[Index] = From[Index];
  }
  return Destination;
}

void *memmove(void *Destination, const void *Source, size_t Count) {
  auto *To = static_cast<unsigned char *>(Destination);
  const auto *From = static_cast<const unsigned char *>(Source);
  if (To < From) {
#pragma clang loop vectorize(disable) interleave(disable)
    for (size_t Index = 0; Index < Count; Index++) {
      To[Index] = From[Index];
    }
  } else {
#pragma clang loop vectorize(disable) interleave(disable)
    for (size_t Index = Count; Index > 0; Index--) {
      To[Index - 1] = From[Index - 1];
    }
  }
  return Destination;
}

int memcmp(const void *Left, const void *Right, size_t Count) {
  const auto *A = static_cast<const unsigned char *>(Left);
  const auto *B = static_cast<const unsigned char *>(Right);
  for (size_t Index = 0; Index < Count; Index++) {
    if (A[Index] != B[Index]) {
      return A[Index] < B[Index] ? -1 : 1;
    }
  }
  return 0;
}

}  // extern "C"
