// A temporary tree mounted as drive D: for the host layer's tests.
#pragma once

#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "session.h"
#include "support.h"

// The tree is D:; with more, the DOSDRIVES value is extended by it (for
// example ";E=<tree>/a").
class MountedTree : public support::TempTree {
 public:
  explicit MountedTree(const std::string& more = "") { mount("D=" + root() + more); }
  ~MountedTree() {
    support::setEnvironment("DOSDRIVES", nullptr);
    support::freshSession();
  }
  MountedTree(const MountedTree&) = delete;
  MountedTree& operator=(const MountedTree&) = delete;

  static void mount(const std::string& drives) {
    support::setEnvironment("DOSDRIVES", drives.c_str());
    support::freshSession();
  }
};

// The names a search returns, in order.
inline std::vector<std::string> findNames(const std::string& pattern, int mask) {
  std::vector<std::string> names;
  platform::ffblk blk{};
  for (int r = platform::findfirst(pattern, mask, blk); r == 0; r = platform::findnext(blk)) names.push_back(blk.ff_name);
  return names;
}

// The find record of one name.
inline bool findOne(const std::string& name, platform::ffblk& blk, int mask = 0x37) {
  return platform::findfirst(name, mask, blk) == 0;
}
