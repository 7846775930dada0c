// The number of search threads a run takes from its setting and the
// processors it may use.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/console.h"
#include "pcfile/pcfile.h"
#include "search/directory.h"
#include "search/parallel.h"
#include "session.h"
#include "support.h"

using namespace search;

namespace {

TEST(SearchThreads, FromSettingOrProcessors) {
  static const struct {
    const char* setting;
    int processors;
    int threads;
  } kCases[] = {
      {"", 1, 1},
      {"", 2, 2},
      {"", 3, 3},
      {"", 15, 15},
      {"", 64, 64},
      {"", 100, kMaxThreads},
      {"", 0, 1},
      {"1", 16, 1},
      {"2", 16, 2},
      {"3", 1, 3},
      {"64", 2, 64},
      // Not a whole number from 1 to the most: the processors decide.
      {"0", 4, 4},
      {"-2", 4, 4},
      {"65", 4, 4},
      {"8x", 4, 4},
      {" 8", 4, 4},
      {"+8", 4, 4},
      {"4.5", 2, 2},
      {"99999999999", 5, 5},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(searchThreads(c.setting, c.processors), c.threads)
        << '"' << c.setting << "\" " << c.processors;
}

}  // namespace

namespace {

// Starts threads until the limit, then refuses them as a host out of
// processes does; or, with throws, fails otherwise at the limit.
class LimitedStarter final : public ThreadStarter {
 public:
  LimitedStarter(int limit, bool throws) : limit_(limit), throws_(throws) {}
  bool start(std::vector<std::jthread>& threads, std::function<void()> work) override {
    if (started_++ < limit_) return ThreadStarter::start(threads, std::move(work));
    if (throws_) throw std::bad_alloc();
    return false;
  }

 private:
  int limit_;
  bool throws_;
  int started_ = 0;
};

// The report of a search of the tree below D:\ (or of D:\ alone), and
// its totals.
std::string searchTree(int threads, ThreadStarter* starter, bool recursive = true) {
  State state;
  state.searchString = "key";
  state.recursive = recursive ? 1 : 0;
  state.lineNumbers = 1;
  state.wildcard = std::make_unique<pcfile::oFATEntryName>("D:\\*.*");
  state.activity = foundation::oActivityIndicator(nullptr, nullptr);
  std::ostringstream out;
  struct Capture {
    explicit Capture(std::ostream& into) : saved(std::cout.rdbuf(into.rdbuf())) {}
    ~Capture() { std::cout.rdbuf(saved); }
    std::streambuf* saved;
  };
  {
    const Capture capture(out);
    DirectorySearch search(state, false, threads, starter);
    search.searchTree(state.wildcard->getDriveAndDir());
  }
  return out.str() + std::to_string(state.filesMatched) + " of " +
         std::to_string(state.filesSearched);
}

// Whichever thread the host refuses to start, the search goes on with the
// threads it got, down to the walk alone, and shows what one thread shows.
TEST(ParallelSearch, ThreadsRefusedChangeNothing) {
  const support::TempTree tree;
  for (int d = 0; d < 20; ++d)
    for (int f = 0; f < 12; ++f)
      tree.file("D" + std::to_string(d) + "/F" + std::to_string(f) + ".TXT",
                (d + f) % 4 == 0 ? "a key\nno\nkey again\n" : "no\n");
  support::setEnvironment("DOSDRIVES", ("D=" + tree.root()).c_str());
  support::freshSession();
  const std::string expected = searchTree(1, nullptr);
  ASSERT_NE(expected.find("60 of 240"), std::string::npos) << expected;
  for (int started = 0; started <= 8; ++started) {
    LimitedStarter refusing(started, false);
    EXPECT_EQ(searchTree(8, &refusing), expected) << started << " started";
    // A failure of another kind is raised, once the threads that started
    // are stopped.
    LimitedStarter failing(started, true);
    if (started < 7) {
      EXPECT_THROW(searchTree(8, &failing), std::bad_alloc) << started;
    }
  }
  support::setEnvironment("DOSDRIVES", nullptr);
  support::freshSession();
}

// Starts threads that do nothing: the walk searches every file itself.
class IdleStarter final : public ThreadStarter {
 public:
  bool start(std::vector<std::jthread>& threads, std::function<void()>) override {
    return ThreadStarter::start(threads, [] {});
  }
};

// A file the walk searches itself, whose report outgrows what it may hold
// back, goes out only after every file before it, which it searched and
// holds: here every file is the walk's, and the one with the large report
// comes after two that wait in their slots.
TEST(ParallelSearch, FileTheWalkSearchesWaitsForTheFilesBeforeIt) {
  const support::TempTree tree;
  tree.file("A.TXT", "the key first\n");
  tree.file("B.TXT", "no\nthe key second\n");
  std::string report;
  for (int i = 0; i < 100000; ++i) report += "key line " + std::to_string(i) + "\n";
  tree.file("C.TXT", report);  // a report of about 1.8 MB
  for (int i = 0; i < 40; ++i) tree.file("D" + std::to_string(10 + i) + ".TXT", "key\n");
  support::setEnvironment("DOSDRIVES", ("D=" + tree.root()).c_str());
  support::freshSession();
  IdleStarter idle;
  EXPECT_EQ(searchTree(2, &idle, false), searchTree(1, nullptr, false));
  support::setEnvironment("DOSDRIVES", nullptr);
  support::freshSession();
}

}  // namespace
