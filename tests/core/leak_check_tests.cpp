// The sanitized build's leak check with its built-in suppressions: a block
// of the program's own that is lost still fails a run at its end, one lost
// inside a system library (libdbus, as SDL uses it) does not.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

// Only the address turned inside out is kept: no pointer leads to the block.
// It is made on a thread of its own, whose stack is gone by the end, so that
// no stale copy of the address is left where the leak check looks.
volatile uintptr_t g_hidden = 0;

void lose_block(const std::function<void*()>& allocate) {
  std::thread([&allocate] { g_hidden = ~reinterpret_cast<uintptr_t>(allocate()); }).join();
  std::exit(0);
}

TEST(LeakCheck, OwnLeaksFailAndLeaksInSystemLibrariesDoNot) {
#ifndef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "not a sanitized build";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(lose_block([] { return std::malloc(4000); }), testing::ExitedWithCode(1),
              "LeakSanitizer: detected memory leaks");
  void* dbus = dlopen("libdbus-1.so.3", RTLD_NOW);
  if (!dbus) GTEST_SKIP() << "no libdbus-1.so.3: " << dlerror();
  // A message (its blocks allocated inside libdbus), never unreferenced.
  const auto message_new = reinterpret_cast<void* (*)(int)>(dlsym(dbus, "dbus_message_new"));
  ASSERT_TRUE(message_new);
  // Found and suppressed: LeakSanitizer names the suppression it used.
  EXPECT_EXIT(lose_block([message_new] { return message_new(1); }), testing::ExitedWithCode(0),
              "Suppressions used:(.|\n)*libdbus-1\\.so");
#endif
}

}  // namespace
