// The line loop on large files, against a plain line-by-line reading: the
// file is read in pieces and searched as a whole, which must report exactly
// the lines, numbers and counts that testing every line would.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support.h"

namespace {

// A small deterministic generator, so that a failure can be reproduced.
struct Random {
  std::uint64_t state;
  unsigned next(unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % bound);
  }
};

// Text of many lines, mostly short, some of exactly 1024 characters, with
// carriage returns here and there and the needle in varying case, sometimes
// twice on a line and sometimes split by a line feed.
std::string makeText(Random& random, std::size_t lines, const std::string& needle) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line;
    const unsigned kind = random.next(100);
    const std::size_t length = kind < 2 ? 1024 : random.next(120);
    while (line.size() < length) line += static_cast<char>('a' + random.next(26));
    if (kind >= 2 && kind < 12) {
      std::string word = needle;
      if (kind < 6)
        for (auto& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      line.insert(random.next(static_cast<unsigned>(line.size()) + 1), word);
      if (kind == 7) line += word;
      if (line.size() > 1024) line.resize(1024);
    }
    if (kind == 12) {  // the needle broken by the line's end
      line += needle.substr(0, 2);
      text += line + "\n";
      line = needle.substr(2);
    }
    text += line;
    text += random.next(10) == 0 ? "\r\n" : "\n";
  }
  return text;
}

// What the search must report for a file, testing line by line.
std::string expectedReport(const std::string& text, const std::string& needle, bool ignoreCase,
                           const char* pattern, bool numbers, int& matched) {
  const std::regex rx(pattern ? pattern : "");
  std::string body;
  matched = 0;
  std::size_t start = 0;
  int number = 0;
  const auto upper = [](std::string s) {
    for (auto& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return s;
  };
  while (start < text.size()) {
    const auto lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    start = lf == std::string::npos ? text.size() : lf + 1;
    std::erase(line, '\r');
    ++number;
    if (line.size() > 1024) break;
    const bool hit = pattern      ? std::regex_search(line, rx)
                     : ignoreCase ? upper(line).find(upper(needle)) != std::string::npos
                                  : line.find(needle) != std::string::npos;
    if (!hit) continue;
    ++matched;
    body += "   " + (numbers ? std::to_string(number) + ": " : std::string()) + line + "\n";
  }
  return body;
}

struct Case {
  const char* label;
  std::uint64_t seed;
  std::size_t lines;
  bool ignoreCase;
  bool longLineLate;  // a line of 1025 characters after the first pieces
  const char* pattern;  // for -x: one whose every match is non-empty
};

TEST(Scan, LargeFilesReportWhatEveryLineWouldGive) {
  static const Case kCases[] = {
      {"exact", 1, 20000, false, false, nullptr},
      {"ignoring case", 2, 20000, true, false, nullptr},
      {"exact, long line late", 3, 12000, false, true, nullptr},
      {"ignoring case, long line late", 4, 12000, true, true, nullptr},
      {"few lines", 5, 3, false, false, nullptr},
      {"regular expression", 6, 20000, false, false, "ne+dl[a-f]"},
      {"regular expression, long line late", 7, 12000, false, true, "[m-o]ee?dle"},
  };
  const std::string needle = "needle";
  for (const auto& c : kCases) {
    Random random{c.seed};
    std::string text = makeText(random, c.lines, needle);
    if (c.longLineLate) {
      std::string tail = makeText(random, 50, needle);
      text += std::string(1025, 'n') + "eedle\n" + tail;
    }
    support::TempTree tree;
    tree.file("BIG.TXT", text);
    // With the numbers the lines in front of a match are counted; without,
    // only measured.
    for (const bool numbers : {true, false}) {
      const std::string what = std::string(c.label) + (numbers ? ", -n" : "");
      support::RunOptions options;
      options.args = {c.pattern ? c.pattern : needle, "BIG.TXT"};
      if (numbers) options.args.insert(options.args.begin(), "-n");
      if (c.ignoreCase) options.args.insert(options.args.begin(), "-i");
      if (c.pattern) options.args.insert(options.args.begin(), "-x");
      options.env = {"DOSDRIVES=D=" + tree.root()};
      options.cwd = tree.root();
      options.argv0 = "VESK";
      const auto result = support::run(support::veskBinary(), options);
      int matched = 0;
      const std::string body = expectedReport(text, needle, c.ignoreCase, c.pattern, numbers, matched);
      ASSERT_GT(matched, 0) << what;
      const std::string out = support::afterBanner(result.out);
      // The header's size, date and time are the entry's; the rest is exact.
      const auto headerEnd = out.find('\n', 2);
      ASSERT_NE(headerEnd, std::string::npos) << what;
      EXPECT_EQ(out.substr(0, 13), " \nD:\\BIG.TXT.") << what;
      EXPECT_EQ(out.substr(headerEnd + 1),
                body + "   < " + std::to_string(matched) + " lines matched your selection >\n" +
                    " \nTotal files matched:  1\nTotal files searched: 1\n")
          << what;
      EXPECT_EQ(result.err, "|\b") << what;
      EXPECT_EQ(result.status, 0) << what;
    }
  }
}

TEST(Scan, TextHoldingALineFeedMatchesNoLine) {
  support::TempTree tree;
  tree.file("A.TXT", "one\ntwo\n");
  support::RunOptions options;
  options.args = {"one\ntwo", "A.TXT"};
  options.env = {"DOSDRIVES=D=" + tree.root()};
  options.cwd = tree.root();
  options.argv0 = "VESK";
  const auto result = support::run(support::veskBinary(), options);
  EXPECT_EQ(support::afterBanner(result.out),
            " \nTotal files matched:  0\nTotal files searched: 1\n");
  EXPECT_EQ(result.status, 1);
}

}  // namespace
