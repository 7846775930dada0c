// The process's descriptors: how many more it may open, and a thread's
// table of its own, whose opens stay its own.
#include "platform/descriptors.h"

#include <gtest/gtest.h>

#include <thread>

#include "support.h"

namespace {

using support::closeDescriptor;
using support::isOpenDescriptor;
using support::openNullDevice;

TEST(Descriptors, FreeOnesCountThoseOpen) {
  const std::size_t free = platform::freeDescriptors();
  const int fd = openNullDevice();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::freeDescriptors(), free - 1);
  closeDescriptor(fd);
  EXPECT_EQ(platform::freeDescriptors(), free);
}

// What a thread with a table of its own opens is not open for the others,
// and goes with the thread; what was open before is open for both, and
// closing it there leaves it open here.
TEST(Descriptors, AThreadsOwnTableKeepsItsOpensToItself) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread checker's threads share one table";
#endif
  const int before = openNullDevice();
  ASSERT_GE(before, 0);
  bool own = false;
  bool beforeThere = false;
  int opened = -1;
  std::thread([&] {
    own = platform::ownDescriptorTable();
    beforeThere = isOpenDescriptor(before);
    opened = openNullDevice();
    closeDescriptor(before);
  }).join();
  EXPECT_TRUE(own);
  EXPECT_TRUE(beforeThere);
  ASSERT_GE(opened, 0);
  EXPECT_FALSE(isOpenDescriptor(opened));
  EXPECT_TRUE(isOpenDescriptor(before));
  closeDescriptor(before);
}

}  // namespace
