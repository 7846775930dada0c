// A search on several threads of a tree that changes while it is walked:
// directories renamed, moved out of the drive and back, turned into links
// back onto the way, files coming and going and turning into pipes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "numbers.h"
#include "support.h"

namespace {

using support::Numbers;

void buildTree(const support::TempTree& t) {
  for (int a = 0; a < 12; ++a) {
    t.file("drive/A" + std::to_string(a) + "/LOOP/L.TXT", "a needle\n");
    for (int b = 0; b < 12; ++b)
      for (int f = 0; f < 8; ++f)
        t.file("drive/A" + std::to_string(a) + "/B" + std::to_string(b) + "/F" + std::to_string(f) +
                   ".TXT",
               "a needle\n");
  }
  // Reachable only by leaving the drive.
  t.file("outside/MARKER.TXT", "needle outside the drive\n");
}

// One change, and its undoing half the time, so that the tree keeps its
// shape.
void change(const support::TempTree& t, Numbers& n) {
  const std::string a = "drive/A" + std::to_string(n.next(12));
  const std::string b = a + "/B" + std::to_string(n.next(12));
  const std::string f = b + "/F" + std::to_string(n.next(8)) + ".TXT";
  switch (n.next(6)) {
    case 0:  // renamed and back
      std::rename(t.path(b).c_str(), t.path(b + "X").c_str());
      std::rename(t.path(b + "X").c_str(), t.path(b).c_str());
      break;
    case 1:  // moved out of the drive and back
      std::rename(t.path(b).c_str(), t.path("outside/MOVED").c_str());
      std::rename(t.path("outside/MOVED").c_str(), t.path(b).c_str());
      break;
    case 2:  // a link back onto the way in a directory's place, or the directory again
      if (std::rename(t.path(a + "/LOOP").c_str(), t.path(a + "/LOOPX").c_str()) == 0) {
        t.symlink(a + "/LOOP", "..");
      } else if (std::remove(t.path(a + "/LOOP").c_str()) == 0) {
        std::rename(t.path(a + "/LOOPX").c_str(), t.path(a + "/LOOP").c_str());
      }
      break;
    case 3:  // a pipe in a file's place, then the file again
      std::remove(t.path(f).c_str());
      t.fifo(f);
      std::remove(t.path(f).c_str());
      t.file(f, "a needle\n");
      break;
    case 4:  // a file gone, or back
      if (std::remove(t.path(f).c_str()) != 0) t.file(f, "a needle\n");
      break;
    default:  // a deeper directory, or none
      if (std::remove(t.path(b + "/DEEP/D.TXT").c_str()) != 0 ||
          std::remove(t.path(b + "/DEEP").c_str()) != 0)
        t.file(b + "/DEEP/D.TXT", "a needle deep\n");
  }
}

// Each run ends, within its time, normally; shows no file twice and none
// from outside the drive; and its totals count what it shows.
TEST(ParallelSearch, TreeChangedWhileWalked) {
  const support::TempTree tree;
  buildTree(tree);
  for (int run = 0; run < 16; ++run) {
    std::atomic<bool> done = false;
    std::thread changer([&] {
      Numbers n(static_cast<std::uint64_t>(run) + 1);
      while (!done.load()) change(tree, n);
    });
    support::RunOptions options;
    options.args = {"-r", "-d", "-f", "needle", "*.*"};
    options.env = {"DOSDRIVES=D=" + tree.path("drive"), "VESK_THREADS=8"};
    options.cwd = tree.path("drive");
    options.hangSeconds = 60;
    const support::RunResult r = support::run(support::veskBinary(), options);
    done = true;
    changer.join();
    const std::string what = "run " + std::to_string(run);
    ASSERT_FALSE(r.hung) << what;
    EXPECT_TRUE(r.status == 0 || r.status == 1) << what << ": status " << r.status << "\n"
                                                << r.err.substr(0, 2000);
    EXPECT_EQ(r.out.find("MARKER"), std::string::npos) << what;
    std::set<std::string> processed;
    std::size_t count = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Processing ", 0) != 0) continue;
      ++count;
      EXPECT_TRUE(processed.insert(line.substr(11)).second) << what << ": twice " << line;
      EXPECT_EQ(line.rfind("Processing D:\\A", 0), 0u) << what << ": " << line;
      // No deeper than the tree goes (D:\A0\B0\DEEP\D.TXT): a link back
      // onto the way is never followed.
      EXPECT_LE(std::count(line.begin(), line.end(), '\\'), 4) << what << ": " << line;
    }
    std::string total = std::to_string(count);
    for (auto at = total.size(); at > 3; at -= 3) total.insert(at - 3, ",");
    EXPECT_NE(r.out.find("Total files searched: " + total + "\n"), std::string::npos)
        << what << ": " << count << " processed";
  }
}

}  // namespace
