// Names for places in the image, from a linker map of the format the image
// build writes: the symbol at or before an RVA within its section, with the
// offset from it.
#include "host/image/link_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Hand-written in the layout of the build's map: sections .text at RVA
// 0x1000 (0x100 bytes) and .rdata at 0x2000 (0x40 bytes), four publics.
const char *const kMap = R"( Sample

 Timestamp is 00000000 (Repro mode)

 Preferred load address is 0000000140000000

 Start         Length     Name                   Class
 0001:00000000 00000100H .text                   CODE
 0002:00000000 00000030H .rdata                  DATA
 0002:00000030 00000010H .rdata$r                DATA

  Address         Publics by Value              Rva+Base               Lib:Object

 0001:00000010       ?Helper@@YAXXZ             0000000140001010     a.obj
 0001:00000040       DriverEntry                0000000140001040     b.obj
 0001:00000080       ?Method@Scope@@QEAAXXZ     0000000140001080     c.obj
 0002:00000000       ??_C@_05NJGIEIGN@F?$AAv?$AA?$AA?$AA@ 0000000140002000     d.obj
)";

std::string WriteMap(const std::string &Name, const std::string &Text) {
  const std::string Path =
      ::testing::TempDir() + "link_map_" + std::to_string(getpid()) + "_" + Name + ".map";
  std::ofstream(Path) << Text;
  return Path;
}

TEST(LinkMap, NamesTheSymbolAtOrBeforeAnRvaInItsSection) {
  const std::string Path = WriteMap("sample", kMap);
  std::optional<sim::LinkMap> Map = sim::LinkMap::Read(Path);
  std::remove(Path.c_str());
  ASSERT_TRUE(Map);
  const struct {
    uint64_t Rva;
    const char *Name;
  } Cases[] = {
      {0x1000, ""},  // before the first symbol
      {0x1010, "Helper"},
      {0x1018, "Helper+0x8"},
      {0x103F, "Helper+0x2F"},
      {0x1040, "DriverEntry"},
      {0x10FF, "Scope::Method+0x7F"},
      {0x1100, ""},  // past the end of .text
      {0x2004, "??_C@_05NJGIEIGN@F?$AAv?$AA?$AA?$AA@+0x4"},
      {0x203F, "??_C@_05NJGIEIGN@F?$AAv?$AA?$AA?$AA@+0x3F"},  // .rdata counts both parts
      {0x2040, ""},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(Map->Describe(Case.Rva), Case.Name) << std::hex << Case.Rva;
  }
}

// Lines that only look like the map's rows, and rows with tabs and CR LF
// line ends: .text is 0x100 bytes at RVA 0x1000; the part of section 2
// has nothing after its "H", so section 2 has no length.
const char *const kNearMisses =
    " Preferred load address is 0000000140000000\r\n"
    " 0001:00000000 00000100H .text CODE\r\n"
    " 0002:00000000 00000040H\n"
    " 0001:00000010\tTabbed\t0000000140001010\ta.obj\n"
    " 0001:00000020 ShortAddress 000000014000102 a.obj\n"
    " 0001:00000030 AtLineEnd 0000000140001030\n"
    " 0001:00000040 Crlf 0000000140001040 c.obj\r\n"
    " 001:00000050 ShortSection 0000000140001050 d.obj\n"
    " 0001:0000060 ShortOffset 0000000140001060 e.obj\n"
    " 0002:00000000 Data 0000000140002000 f.obj\n";

TEST(LinkMap, ReadsOnlyWholeRowsOfTheMap) {
  const std::string Path = WriteMap("near_misses", kNearMisses);
  std::optional<sim::LinkMap> Map = sim::LinkMap::Read(Path);
  std::remove(Path.c_str());
  ASSERT_TRUE(Map);
  const struct {
    uint64_t Rva;
    const char *Name;
  } Cases[] = {
      {0x1010, "Tabbed"},
      {0x1028, "Tabbed+0x18"},  // an address of 15 digits is no row
      {0x1030, "Tabbed+0x20"},  // nor one that ends the line
      {0x1040, "Crlf"},
      {0x1050, "Crlf+0x10"},  // a section of 3 digits is no row
      {0x1060, "Crlf+0x20"},  // nor an offset of 7
      {0x10FF, "Crlf+0xBF"},
      {0x1100, ""},
      {0x2000, ""},  // section 2 has no part, so no length
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(Map->Describe(Case.Rva), Case.Name) << std::hex << Case.Rva;
  }
}

TEST(LinkMap, NoMapWithoutAFileOrAnySymbol) {
  EXPECT_FALSE(sim::LinkMap::Read(::testing::TempDir() + "no_such_file.map"));
  const std::string Path = WriteMap("empty", " Preferred load address is 0000000140000000\n");
  EXPECT_FALSE(sim::LinkMap::Read(Path));
  std::remove(Path.c_str());
}

}  // namespace
