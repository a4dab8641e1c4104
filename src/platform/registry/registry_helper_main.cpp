// Helper program of the multi-process tests of the settings store. It uses
// the store of $QV_REGISTRY_DIR, prints "ready", waits for a line on standard
// input (so that several helpers start their work at the same moment), works
// and prints its result.
//
//   qv_registry_helper set <key> <name> <times>
//       sets the value <name> of HKCU <key> to 1, 2, ... <times>; prints
//       "done <number of calls that answered false>".
//   qv_registry_helper create <key>
//       creates HKCU <key>; prints "created" or "failed".
#include "platform/registry/store.h"

#include <cstdio>
#include <iostream>
#include <string>

using namespace qv::registry;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qv_registry_helper set|create <key> ...\n");
    return 2;
  }
  const std::string mode = argv[1];
  const QString key = QString::fromLocal8Bit(argv[2]);
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  if (mode == "set" && argc >= 5) {
    const QString name = QString::fromLocal8Bit(argv[3]);
    const int times = std::atoi(argv[4]);
    int failures = 0;
    for (int i = 1; i <= times; ++i) {
      auto k = Key::create(Root::CurrentUser, key);
      if (!k || !k->setValue(name, QString::number(i))) ++failures;
    }
    std::printf("done %d\n", failures);
  } else if (mode == "create") {
    std::printf(Key::create(Root::CurrentUser, key) ? "created\n" : "failed\n");
  } else {
    return 2;
  }
  std::fflush(stdout);
  return 0;
}
