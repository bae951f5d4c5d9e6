// The converter's keyword lookup: each keyword names its own row's kind, and
// nothing else names a kind, whatever its length or its characters.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "devpath_text/keyword_lookup.h"
#include "devpath_text/node_kinds.h"
#include "node_test.h"
#include "test_text.h"

namespace {

bool Finds(const std::u16string &Text, NodeKind *Kind) {
  return LookUpNodeKeyword(Text.data(), Text.size(), Kind) != FALSE;
}

TEST(KeywordLookup, EveryKeywordNamesItsRow) {
  for (UINTN Row = 0; Row < kNodeKeywordCount; Row++) {
    const std::u16string Keyword = kNodeKeywords[Row];
    SCOPED_TRACE(Narrow(Keyword));
    NodeKind Kind = NodeKind::Sata;
    ASSERT_TRUE(Finds(Keyword, &Kind));
    EXPECT_EQ(static_cast<UINTN>(Kind), Row);
    // Only the given characters count: what follows them is not read.
    const std::u16string Followed = Keyword + u"(0x1)";
    Kind = NodeKind::Sata;
    ASSERT_TRUE(LookUpNodeKeyword(Followed.data(), Keyword.size(), &Kind));
    EXPECT_EQ(static_cast<UINTN>(Kind), Row);
  }
}

// Cut short, run on, in another letter case, or with a character whose low
// byte is the keyword's: no kind, unless the text is itself another keyword.
TEST(KeywordLookup, NearMissesNameNoKindButTheirOwn) {
  std::set<std::u16string> Keywords;
  for (CONST CHAR16 *Keyword : kNodeKeywords) {
    Keywords.insert(Keyword);
  }
  for (const std::u16string &Keyword : Keywords) {
    SCOPED_TRACE(Narrow(Keyword));
    std::u16string Lower = Keyword;
    Lower[0] = static_cast<char16_t>(Lower[0] ^ 0x20);
    std::u16string Wide = Keyword;
    Wide[Wide.size() - 1] = static_cast<char16_t>(Wide.back() | 0x100);
    for (const std::u16string &Miss : {Keyword.substr(0, Keyword.size() - 1), Keyword + u"x",
                                       Keyword + u"(", Lower, Wide, u" " + Keyword}) {
      NodeKind Kind = NodeKind::Sata;
      EXPECT_EQ(Finds(Miss, &Kind), Keywords.count(Miss) != 0 ? TRUE : FALSE) << Narrow(Miss);
    }
  }
}

TEST(KeywordLookup, LengthsWithoutKeywordsNameNoKind) {
  NodeKind Kind = NodeKind::Sata;
  EXPECT_FALSE(Finds(u"", &Kind));
  EXPECT_FALSE(Finds(u"P", &Kind));
  EXPECT_FALSE(Finds(std::u16string(kLongestNodeKeyword + 1, u'U'), &Kind));
  EXPECT_TRUE(Finds(u"UsbDeviceFirmwareUpdate", &Kind));
  EXPECT_EQ(kLongestNodeKeyword, 23u);
  EXPECT_FALSE(Finds(u"UsbDeviceFirmwareUpdatE", &Kind));
  EXPECT_EQ(Kind, NodeKind::UsbDeviceFirmwareUpdate) << "a miss changed the kind";
}

}  // namespace
