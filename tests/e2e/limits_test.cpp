// A search under the host's limits: threads it refuses and descriptors it
// is short of change nothing the run shows.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

// 1,456 files in 364 directories, some holding the needle.
void buildTree(const support::TempTree& t) {
  for (int a = 0; a < 14; ++a) {
    for (int b = 0; b < 26; ++b) {
      const std::string dir = "work/A" + std::to_string(a) + "/B" + std::to_string(b) + "/";
      for (int f = 0; f < 4; ++f)
        t.file(dir + "F" + std::to_string(f) + ".txt",
               (a + b + f) % 3 == 0 ? "a needle here\n" : "nothing\n");
    }
  }
}

support::RunResult search(const support::TempTree& tree, const char* threads,
                          unsigned long descriptors, unsigned long processes) {
  support::RunOptions options;
  options.args = {"-r", "-n", "needle", "*.txt"};
  options.env = {"DOSDRIVES=D=" + tree.root(), std::string("VESK_THREADS=") + threads};
  options.cwd = tree.path("work");
  options.descriptorLimit = descriptors;
  options.processLimit = processes;
  options.hangSeconds = 60;
  return support::run(support::veskBinary(), options);
}

void expectSame(const support::RunResult& r, const support::RunResult& expected,
                const std::string& what) {
  EXPECT_FALSE(r.hung) << what;
  EXPECT_EQ(r.status, expected.status) << what << "\n" << r.err.substr(0, 2000);
  EXPECT_TRUE(r.out == expected.out) << what << ": standard output differs, " << r.out.size()
                                     << " bytes against " << expected.out.size();
  EXPECT_TRUE(r.err == expected.err) << what << ": standard error differs:\n"
                                     << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
}

// Where the host starts some of the threads asked for, or none, the run
// goes on with those it got and shows what one thread shows; it never
// waits for a thread that did not start.
TEST(Limits, ThreadsTheHostRefusesChangeNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the leak checker needs a thread of its own at the end";
#endif
  if (support::runsWrapped()) GTEST_SKIP() << "the wrapper's own threads";
  const support::TempTree tree;
  buildTree(tree);
  const support::RunResult expected = search(tree, "1", 0, 0);
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_NE(expected.out.find("Total files searched: 1,456"), std::string::npos);
  for (unsigned long processes = 1; processes <= 10; ++processes)
    expectSame(search(tree, "8", 0, processes), expected,
               "8 threads, at most " + std::to_string(processes) + " processes");
}

// Threads, files in flight and the listings held share the descriptors
// the process may have: a run on several threads finds exactly what one
// thread finds under the same limit.
TEST(Limits, ScarceDescriptorsChangeNothing) {
  if (support::runsWrapped()) GTEST_SKIP() << "the wrapper's own descriptors";
  const support::TempTree tree;
  buildTree(tree);
  const support::RunResult expected = search(tree, "1", 0, 0);
  ASSERT_EQ(expected.status, 0) << expected.err;
  for (const unsigned long descriptors : {16, 24, 32, 40})
    for (const char* threads : {"1", "8"})
      expectSame(
          search(tree, threads, descriptors, 0), expected,
          std::string(threads) + " threads, " + std::to_string(descriptors) + " descriptors");
}

}  // namespace
