// One conversion and nothing else: the program that
// conversion-instructions.sh runs under callgrind.
//
//   convert_once --list        the node classes, one a line
//   convert_once --node CLASS  that class's text through ConvertTextToDeviceNode
//   convert_once --path N      an N-node path through ConvertTextToDevicePath
//
// Exit status 0 only when the conversion built what it must and left no
// pool block behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "conversion_cases.h"
#include "devpath_text/devpath_text.h"
#include "pool_meter.h"
#include "support/memory.h"

namespace {

int Usage(const char *Program) {
  std::fprintf(stderr, "usage: %s --list | --node CLASS | --path N\n", Program);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const bench::NodeCase &Case : bench::kNodeCases) {
      std::printf("%s\n", Case.Class);
    }
    return 0;
  }
  if (argc != 3) {
    return Usage(argv[0]);
  }
  bench::PoolMeter Meter;
  bool Built = false;
  if (std::strcmp(argv[1], "--node") == 0) {
    const bench::NodeCase *Found = nullptr;
    for (const bench::NodeCase &Case : bench::kNodeCases) {
      if (std::strcmp(Case.Class, argv[2]) == 0) {
        Found = &Case;
      }
    }
    if (Found == nullptr) {
      return Usage(argv[0]);
    }
    EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Found->Text);
    Built = bench::BuildsItsNode(*Found, Node);
    PoolFree(Node);
  } else if (std::strcmp(argv[1], "--path") == 0) {
    long NodeCount = std::strtol(argv[2], nullptr, 10);
    if (NodeCount < 1) {
      return Usage(argv[0]);
    }
    const std::u16string Text = bench::PathText(NodeCount);
    EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str());
    Built = bench::WalkedPathSize(Path) == bench::PathSize(NodeCount);
    PoolFree(Path);
  } else {
    return Usage(argv[0]);
  }
  if (!Built || Meter.LiveBlocks() != 0) {
    std::fprintf(stderr, "convert_once: %s %s did not convert as it must\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
