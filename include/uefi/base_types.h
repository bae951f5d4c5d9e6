// Fundamental UEFI data types (UEFI 2.x, "Data Types"), for x86-64.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64;
typedef uint64_t UINTN;
typedef int64_t INTN;
typedef uint8_t BOOLEAN;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;

#define CONST const
#define IN
#define OUT
#define OPTIONAL

constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

// Every firmware service and every function the firmware calls back uses the
// Microsoft x64 calling convention, in the PE image and in host builds alike.
#define EFIAPI __attribute__((ms_abi))

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

static_assert(sizeof(CHAR16) == 2, "CHAR16 is a UTF-16 code unit");
static_assert(sizeof(UINTN) == 8, "x86-64 only");
static_assert(sizeof(VOID *) == 8, "x86-64 only");
static_assert(sizeof(BOOLEAN) == 1);
