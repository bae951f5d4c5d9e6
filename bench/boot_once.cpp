// One boot on "Quenlar" with the device list consumer installed, and
// nothing else: the program that boot-instructions.sh runs under callgrind.
// With --efi IMAGE it boots the built PE image instead of the linked driver.
// Exit status 0 only when the boot published the board's device.
#include <cstdio>
#include <cstring>
#include <string>

#include "boot_check.h"
#include "host/scenario/scenario.h"

int main(int argc, char **argv) {
  sim::ScenarioOptions Options;
  if (argc == 3 && std::strcmp(argv[1], "--efi") == 0) {
    Options.EfiImage = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--efi IMAGE]\n", argv[0]);
    return 2;
  }
  sim::Scenario Boot(Options);
  if (pi::Expected<pi::Done> Ran = Boot.Run(); !Ran) {
    std::fprintf(stderr, "boot_once: %s\n", Ran.Error().Message.c_str());
    return 1;
  }
  std::string Problem = bench::CheckQuenlarBoot(Boot);
  if (!Problem.empty()) {
    std::fprintf(stderr, "boot_once: %s\n", Problem.c_str());
    return 1;
  }
  return 0;
}
