// The line scanner with a sink that records what it is handed: the lines
// that match in each mode, their numbers and columns, the long line that
// ends a file, and a sink that stops the reading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "regex/regexp.h"
#include "search/scanner.h"

using namespace search;

namespace {

// Records each match as "line:column:text"; wants no more after stopAfter.
class RecordingSink final : public MatchSink {
 public:
  explicit RecordingSink(std::size_t stopAfter) : stopAfter_(stopAfter) {}

  // The match is recorded before the answer is given, so with stopAfter 1 the first match is still
  // seen and the result is already false.
  bool matched(std::int32_t line, std::string_view text, std::int32_t column) override {
    // The text is copied because a string_view does not own the characters it shows.
    seen.push_back(std::to_string(line) + ":" + std::to_string(column) + ":" + std::string(text));
    return seen.size() < stopAfter_;
  }

  std::vector<std::string> seen;

 private:
  std::size_t stopAfter_;
};

// kAnyCase sets the scanner's ignore-case argument and kPattern hands it a compiled Regexp; kExact
// does neither.
enum Mode { kExact, kAnyCase, kPattern };

constexpr LineNumbers kEvery = LineNumbers::kEveryMatch;
constexpr LineNumbers kFirst = LineNumbers::kFirstMatch;
constexpr LineNumbers kNoNumbers = LineNumbers::kNone;

struct Case {
  const char* what;
  Mode mode;
  std::string search;               // upper-cased already under -i, as the options leave it
  std::vector<std::string> pieces;  // of one file, the last one ends it
  LineNumbers numbers;
  // The test turns 0 into SIZE_MAX, a count no row reaches.
  std::size_t stopAfter;  // 0: never
  std::vector<std::string> seen;
  // False when the sink wanted no more or an overlong line ended the file, true when the scan ran
  // through.
  bool readOn;  // what the last scan returned
};

}  // namespace

TEST(LineScanner, HandsEachMatchingLineToTheSink) {
  // The two lengths straddle the limit: 1024 characters are still tested, 1025 are not. The longer
  // line is all x, so it cannot match "key" by itself.
  const std::string long1024(1024, 'k');
  const std::string long1025(1025, 'x');
  const Case kCases[] = {
      // clang-format off
      {"exact: column 1 wherever the text stands", kExact, "key", {"a key\nnone\nkey key\nKEY\n"}, kEvery, 0,
       {"1:1:a key", "3:1:key key"}, true},
      {"-i: the column counted from 0", kAnyCase, "KEY", {"Key\nnone\nxkEy\n"}, kEvery, 0,
       {"1:0:Key", "3:1:xkEy"}, true},
      {"numbers not wanted: 0", kExact, "key", {"a\nkey\nb\nkey\n"}, kNoNumbers, 0, {"0:1:key", "0:1:key"}, true},
      {"a last line without a line feed", kExact, "key", {"a\nthe key"}, kEvery, 0, {"2:1:the key"}, true},
      {"the numbers go on from piece to piece", kExact, "key", {"a\nkey\n", "b\n", "key\n"}, kEvery, 0,
       {"2:1:key", "4:1:key"}, true},
      {"a text across a line feed is in no line", kExact, "a\nb", {"a\nb\nab\n"}, kEvery, 0, {}, true},
      {"an empty text is in every line", kExact, "", {"a\n\nb"}, kEvery, 0, {"1:1:a", "2:1:", "3:1:b"}, true},
      {"1024 characters are tested", kExact, "kk", {long1024 + "\n"}, kEvery, 0, {"1:1:" + long1024}, true},
      {"1025 characters end the file", kExact, "key", {"key\n" + long1025 + "\nkey\n"}, kEvery, 0, {"1:1:key"},
       false},
      {"the long line before any match, uncounted", kExact, "key", {long1025 + "\nkey\n"}, kNoNumbers, 0, {}, false},
      {"the long line holds the text", kExact, "key", {"a\n" + long1025 + "key\n"}, kEvery, 0, {}, false},
      // Behind the file's last match nothing is reported: no need to look.
      {"the long line is the open last one", kAnyCase, "KEY", {"key\n" + long1025}, kEvery, 0, {"1:0:key"}, true},
      {"a match behind the long last line", kAnyCase, "KEY", {"key\n" + long1025 + "key"}, kEvery, 0, {"1:0:key"},
       false},
      {"the first match's number only", kExact, "key", {"a\nkey\nb\nkey\n"}, kFirst, 0, {"2:1:key", "0:1:key"},
       true},
      {"the first match's number, then the long line", kExact, "key", {"key\n" + long1025 + "\nkey\n"}, kFirst, 0,
       {"1:1:key"}, false},
      {"a sink that wants no more", kExact, "key", {"key\nkey\nkey\n"}, kEvery, 1, {"1:1:key"}, false},
      {"-x: the text it must hold, then the pattern", kPattern, "^ke+y", {"a key\nkeeey\nkey\n"}, kEvery, 0,
       {"2:1:keeey", "3:1:key"}, true},
      {"-x: an empty first match does not count", kPattern, "x*", {"abx\nxa\n\n"}, kEvery, 0, {"2:1:xa"}, true},
      {"-x: no case folding", kPattern, "Key", {"key\nKey\n"}, kEvery, 0, {"2:1:Key"}, true},
      // clang-format on
  };
  // Every row runs on each path that vectorPaths offers, and the expected results are the same for
  // all of them.
  for (const VectorPath path : vectorPaths()) {
    for (const Case& c : kCases) {
      // The scanner gets only a raw pointer, so the pattern is owned here and outlives the
      // scanning of its row. It stays null outside kPattern.
      const std::unique_ptr<regex::Regexp> pattern =
          c.mode == kPattern ? std::make_unique<regex::Regexp>(c.search) : nullptr;
      LineScanner scanner(c.search, c.mode == kAnyCase, pattern.get(), c.numbers, path);
      RecordingSink sink(c.stopAfter == 0 ? SIZE_MAX : c.stopAfter);
      scanner.startFile();
      bool readOn = true;
      // A false result ends the feeding, so later pieces are not scanned and readOn keeps the last
      // answer. The second argument of scan is true just for the final piece, which lets an
      // unfinished line such as "the key" be tested as a line.
      for (std::size_t i = 0; i < c.pieces.size() && readOn; ++i)
        readOn = scanner.scan(c.pieces[i], i + 1 == c.pieces.size(), sink);
      const std::string row =
          std::string(c.what) + " (path " + std::to_string(static_cast<int>(path)) + ")";
      EXPECT_EQ(sink.seen, c.seen) << row;
      EXPECT_EQ(readOn, c.readOn) << row;
    }
  }
}

// One scanner and one sink serve both files. Without the restart by startFile, the second match
// would be numbered 4, since each file has two lines.
TEST(LineScanner, StartsEachFileAtLineOne) {
  LineScanner scanner("key", false, nullptr, kEvery);
  RecordingSink sink(SIZE_MAX);
  for (int file = 0; file < 2; ++file) {
    scanner.startFile();
    EXPECT_TRUE(scanner.scan("a\nkey\n", true, sink));
  }
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"2:1:key", "2:1:key"}));
}

TEST(LineScanner, InvalidPatternFailsAtTheFirstLineTested) {
  const regex::Regexp invalid("[abc");
  // Constructing the bad pattern does not throw; the status reports it. Had it compiled, the
  // expected exception below would have no cause.
  ASSERT_NE(invalid.getStatus(), regex::Regexp::kCompiled);
  // Building the scanner and starting a file also pass with the bad pattern; the error comes up
  // only when a line is tested.
  LineScanner scanner("[abc", false, &invalid, kEvery);
  RecordingSink sink(SIZE_MAX);
  scanner.startFile();
  EXPECT_TRUE(scanner.scan("", true, sink));  // an empty file tests no line
  // The cast discards the returned bool, as only the exception matters here.
  EXPECT_THROW(static_cast<void>(scanner.scan("a\n", true, sink)), regex::RegexpError);
  // The exception came before any match was handed over.
  EXPECT_TRUE(sink.seen.empty());
}
