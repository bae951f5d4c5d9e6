// The status table: every name of the UEFI status codes with its value, and
// the lookups both ways that the tools and the report use.
#include "host/scenario/status_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Values worked out from the status code tables: success 0, warnings from
// 1, errors with the top bit set, PI errors with bits 63 and 61 set.
TEST(StatusNameTest, NamesCarryTheirCodes) {
  const struct {
    const char *Name;
    EFI_STATUS Value;
  } Cases[] = {
      {"EFI_SUCCESS", 0},
      {"EFI_WARN_UNKNOWN_GLYPH", 1},
      {"EFI_WARN_STALE_DATA", 5},
      {"EFI_WARN_RESET_REQUIRED", 7},
      {"EFI_LOAD_ERROR", 0x8000000000000001},
      {"EFI_OUT_OF_RESOURCES", 0x8000000000000009},
      {"EFI_VOLUME_CORRUPTED", 0x800000000000000A},
      {"EFI_NOT_FOUND", 0x800000000000000E},
      {"EFI_TIMEOUT", 0x8000000000000012},
      {"EFI_ALREADY_STARTED", 0x8000000000000014},
      {"EFI_END_OF_MEDIA", 0x800000000000001C},
      {"EFI_END_OF_FILE", 0x800000000000001F},
      {"EFI_HTTP_ERROR", 0x8000000000000023},
      {"EFI_NOT_AVAILABLE_YET", 0xA000000000000002},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(sim::StatusFromName(Case.Name), Case.Value) << Case.Name;
    EXPECT_EQ(sim::StatusName(Case.Value), Case.Name);
  }
  EXPECT_EQ(EFI_TIMEOUT, EFI_STATUS{0x8000000000000012});
  EXPECT_EQ(EFI_WARN_BUFFER_TOO_SMALL, EFI_STATUS{4});
  EXPECT_TRUE(EFI_ERROR(EFI_NOT_AVAILABLE_YET));
  EXPECT_FALSE(EFI_ERROR(EFI_WARN_FILE_SYSTEM));
}

// Every error code from 1 to 35 has a name but 29 and 30, which neither
// UEFI nor PI assigns; so has every warning from 1 to 7; no two rows share
// a name or a value.
TEST(StatusNameTest, EveryAssignedCodeHasOneName) {
  for (EFI_STATUS Code = 1; Code <= 35; Code++) {
    EXPECT_EQ(sim::KnownStatusName(kEfiErrorBit | Code).has_value(), Code != 29 && Code != 30)
        << Code;
  }
  for (EFI_STATUS Code = 0; Code <= 7; Code++) {
    EXPECT_TRUE(sim::KnownStatusName(Code).has_value()) << Code;
  }
  EXPECT_FALSE(sim::KnownStatusName(8).has_value());
  std::set<std::string_view> Names;
  std::set<EFI_STATUS> Values;
  for (const sim::StatusRow &Row : sim::StatusRows()) {
    EXPECT_TRUE(Names.insert(Row.Name).second) << Row.Name;
    EXPECT_TRUE(Values.insert(Row.Value).second) << Row.Name;
    EXPECT_TRUE(Row.Name.starts_with("EFI_")) << Row.Name;
  }
}

TEST(StatusNameTest, LookupIsExactWithOrWithoutThePrefix) {
  EXPECT_EQ(sim::StatusFromName("TIMEOUT"), EFI_TIMEOUT);
  EXPECT_EQ(sim::StatusFromName("WARN_STALE_DATA"), EFI_WARN_STALE_DATA);
  for (const char *Unknown :
       {"efi_timeout", "EFI_TIMEOUTS", "EFI_", "", "EFI_EFI_TIMEOUT", "0x12"}) {
    EXPECT_FALSE(sim::StatusFromName(Unknown).has_value()) << Unknown;
  }
  EXPECT_EQ(sim::StatusName(kEfiErrorBit | 29), "0x800000000000001D");
  EXPECT_EQ(sim::StatusHex(EFI_SUCCESS), "0x0000000000000000");
}

}  // namespace
