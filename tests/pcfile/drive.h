// The fixture of the file-system tests: a fresh tree mounted as drive D,
// with D:\WORK as the current directory and times read in UTC.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"
#include "session.h"
#include "support.h"

namespace pcfile_test {

class DriveD : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.dir("work");
    support::setEnvironment("TZ", "UTC");
    support::setEnvironment("DOSDRIVES", ("D=" + tree.root()).c_str());
    moveTo("work");
  }

  void TearDown() override {
    cwd.reset();
    support::setEnvironment("DOSDRIVES", nullptr);
    support::freshSession();
  }

  // Makes the directory rel of the tree the current one, as at the start
  // of a run there.
  void moveTo(const std::string& rel) {
    cwd.reset();
    cwd = std::make_unique<support::WorkingDirectory>(tree.path(rel));
    support::freshSession();
  }

  support::TempTree tree;
  std::unique_ptr<support::WorkingDirectory> cwd;
};

// A find record as the find service fills it.
inline platform::ffblk record(int attrib, std::int32_t size, int year, int month, int day,
                              int hour, int minute, int second) {
  platform::ffblk blk{};
  blk.ff_attrib = static_cast<char>(attrib);
  blk.ff_fsize = size;
  blk.ff_fdate = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  blk.ff_ftime = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return blk;
}

}  // namespace pcfile_test
