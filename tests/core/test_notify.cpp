/*
 * Checks which handler Notify calls when scoped process-wide and per-thread handlers are active
 * together. An inner handler hides the outer one on its thread until its block ends, and then the
 * outer takes messages again.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Notify.h"

using namespace quilvane;

// A thread's own handler takes its messages; other threads still reach the process-wide one.
TEST(Notify, ThreadHandlerTakesOnlyItsOwnThreadsMessages) {
  std::vector<std::string> shared, own, other;
  TScopedNotifyHandler process([&](TNotifyKind, const std::string& Text) { shared.push_back(Text); });
  {
    TScopedThreadNotifyHandler mine([&](TNotifyKind, const std::string& Text) { own.push_back(Text); });
    Notify(nkWarning, "here");
    // Joined before the main thread goes on, so the vectors need no lock.
    std::thread([&] {
      TScopedThreadNotifyHandler theirs([&](TNotifyKind, const std::string& Text) { other.push_back(Text); });
      Notify(nkError, "there");
    }).join();
    {
      TScopedThreadNotifyHandler inner([&](TNotifyKind, const std::string&) {});
      Notify(nkError, "swallowed");
    }
    Notify(nkWarning, "again");
  }
  Notify(nkInformation, "after");
  EXPECT_EQ(own, (std::vector<std::string>{"here", "again"}));
  EXPECT_EQ(other, (std::vector<std::string>{"there"}));
  EXPECT_EQ(shared, (std::vector<std::string>{"after"}));
}
