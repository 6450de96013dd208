// Tests that talk to a network peer run only inside the private network
// namespace that ./dev.sh test makes (where only the loopback interface
// exists), so nothing they send can leave the machine, multicast included.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

inline bool InPrivateNetwork() {
  const char* flag = std::getenv("PACKAGE_PRIVATE_NETWORK");
  return flag != nullptr && flag[0] == '1';
}

#define REQUIRE_PRIVATE_NETWORK()                                                   \
  do {                                                                              \
    if (!InPrivateNetwork()) GTEST_SKIP() << "runs only inside the test namespace"; \
  } while (0)
