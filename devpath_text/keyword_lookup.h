// Which node kind a keyword names: the keyword table packed for the
// converter, 8-bit characters grouped by length, built at compile time from
// the node kinds. Internal to the converter.
#pragma once

#include "devpath_text/node_kinds.h"
#include "uefi/base_types.h"

// The length of the longest keyword: a "(" further into a node text than
// this cannot follow a keyword.
constexpr UINTN LongestNodeKeyword() {
  UINTN Longest = 0;
  for (CONST CHAR16 *Keyword : kNodeKeywords) {
    UINTN Length = 0;
    while (Keyword[Length] != 0) {
      Length++;
    }
    Longest = Length > Longest ? Length : Longest;
  }
  return Longest;
}

constexpr UINTN kLongestNodeKeyword = LongestNodeKeyword();

// The kind whose keyword is exactly the Length characters at Text, compared
// code unit by code unit in the same letter case; FALSE when no keyword is.
BOOLEAN LookUpNodeKeyword(CONST CHAR16 *Text, UINTN Length, NodeKind *Kind);
