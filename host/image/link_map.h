// The public symbols of a linked image, read from the linker's map file
// (lld-link /MAP: its sections and its "Publics by Value" table), for
// naming an address of the image in a report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class LinkMap {
 public:
  // None when the file cannot be read or names no symbol.
  static std::optional<LinkMap> Read(const std::string &Path);

  // The symbol at or before Rva in the same section, as "Name" or
  // "Name+0x1C"; empty when there is none. A C++ name is shown by its
  // scope and name only ("?ApplyBoardSetup@@YAXXZ" as "ApplyBoardSetup").
  std::string Describe(uint64_t Rva) const;

 private:
  struct Symbol {
    uint64_t Rva;
    uint64_t SectionEnd;  // RVA past the end of the symbol's section
    std::string Name;
  };

  std::vector<Symbol> Symbols;  // by RVA
};

}  // namespace sim
