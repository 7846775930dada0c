/*
 * Checks regular expressions from two sides: the words and status a pattern compiles to, and the
 * position and length of the match found in a text. Expected results come from hand-written tables
 * or from plain backtracking, which serves as the reference. Helpers reduce each search to a
 * Found, so that the normal search, the rows alone and the reference can be compared for equality.
 * The random tests at the end draw patterns and texts from fixed seeds and discard patterns that
 * do not compile before searching with them.
 */
#include "regex/regexp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/exception.h"
#include "regex/internal.h"

using namespace regex;
using namespace std::literals;

namespace {

// Bytes shown as C escapes, for failure labels.
std::string shown(std::string_view s) {
  std::string out;
  // Bytes are read as unsigned so that those from 0x80 up give table indexes from 0 to 15: 0xC3
  // becomes "\xc3", from 0xC3 >> 4 = 12 and 0xC3 & 15 = 3.
  for (const unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      static const char* const kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A search result as position and length. The tables give a search that finds nothing as (-1, 0),
// while a match of no characters has a position of 0 or more and length 0.
struct Found {
  int pos;
  int len;
  bool operator==(const Found&) const = default;
};

// GoogleTest uses this operator to print both sides of a failed comparison as pairs instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "(" << f.pos << ", " << f.len << ")";
}

Found find(const Regexp& re, std::string_view text, int start = 0) {
  // The length starts at a value no row expects, so a search that fails without setting it to 0
  // shows up as a mismatch.
  int len = -7;
  const int pos = re.index(text, len, start);
  return {pos, len};
}

// The same by the matcher's rows alone.
Found findByRows(const Regexp& re, std::string_view text, int start = 0) {
  const Match m = rowsIndex(re.words(), text, start);
  return {m.start, m.extent};
}

// Copies the compiled words up to and including PAT_END, so a comparison also covers where the
// program ends. The bound of kWords stops the loop if no end word is present.
std::vector<std::uint16_t> wordsOf(const Regexp& re) {
  std::vector<std::uint16_t> out;
  const std::uint16_t* w = re.words();
  for (int i = 0; i < Regexp::kWords; ++i) {
    out.push_back(w[i]);
    if (w[i] == PAT_END) break;
  }
  return out;
}

// The 16 set words of a class holding exactly the given bytes.
std::vector<std::uint16_t> setOf(std::string_view members) {
  std::vector<std::uint16_t> set(16, 0);
  // The upper four bits of a byte choose the word and the lower four the bit. For "bc", 0x62 and
  // 0x63 set bits 2 and 3 of word 6, which becomes 0x000C.
  for (const unsigned char c : members) set[c >> 4] |= static_cast<std::uint16_t>(1u << (c & 15));
  return set;
}

// The result of plain backtracking, which must finish.
Found plainFind(const Regexp& re, std::string_view text, int start = 0) {
  // plainIndex gives no value when its steps run out. The limit here is so large that this counts
  // as a test failure, and the position -2 returned then differs from both a match and the usual
  // -1.
  const std::optional<Match> m = plainIndex(re.words(), text, start, 1L << 40);
  EXPECT_TRUE(m.has_value());
  return m ? Found{m->start, m->extent} : Found{-2, 0};
}

}  // namespace

TEST(Regexp, FindsTheLeftmostMatch) {
  // Leftmost goes before longest: "x*" matches nothing at 0 in "abxx" rather than "xx" at 2. A
  // star gives characters back, so "a.*b" in "aXbYbZ" retreats to the b at 4 and has length 5. A
  // "?" does not: "a?ab" fails on "ab" because the optional item keeps the only a. Rows containing
  // a NUL need the sv suffix, since a plain literal would be cut at that byte.
  static const struct {
    std::string_view pattern;
    std::string_view text;
    int pos;
    int len;
  } kCases[] = {
      // Repetitions: greedy, leftmost, "?" never given back.
      {"x*", "abxx", 0, 0},
      {"x*", "xxab", 0, 2},
      {"x+", "abxx", 2, 2},
      {"x+", "abc", -1, 0},
      {"b*c", "abc", 1, 2},
      {"a*ab", "aaab", 0, 4},
      {"a.*b", "aXbYbZ", 0, 5},
      {"a+b+", "caabbbc", 1, 5},
      {"a?ab", "ab", -1, 0},
      {"a?ab", "aab", 0, 3},
      {"a?b", "b", 0, 1},
      {"[ab]*b", "aabab", 0, 5},
      {"abc", "ABC", -1, 0},
      // Anchors only at the very start and the very end.
      {"$", "", 0, 0},
      {"^", "", 0, 0},
      {"^$", "", 0, 0},
      {"^", "abc", 0, 0},
      {"$", "abc", -1, 0},
      {"a", "", -1, 0},
      {"a*", "", -1, 0},
      {"a?$", "", -1, 0},
      {"abc$", "abcabc", 3, 3},
      {"abc$", "abcx", -1, 0},
      {"a*$", "bbb", -1, 0},
      {"a*$", "baa", 1, 2},
      {"^abc", "abcabc", 0, 3},
      {"^abc", "xabc", -1, 0},
      {"a$b", "xa$b", 1, 3},
      {"a^b", "a^b", 0, 3},
      {"^^", "^a", 0, 1},
      {"^^", "a^", -1, 0},
      {"$$", "x$", 1, 1},
      {"a$*", "a$$", 0, 3},
      // Classes.
      {"[a-c]+", "xabcd", 1, 3},
      {"[c-a]+", "xabcd", 1, 3},
      {"[a-c-e]+", "abcde", 0, 3},
      {"[a-c-e]", "d", -1, 0},
      {"[a-c-e]", "e", 0, 1},
      {"[a-e-c]+", "abcdefg", 0, 6},
      {"[-a]+", "-a-b", 0, 3},
      {"[a-]+", "a-b", 0, 2},
      {"[^-]", "-x", 1, 1},
      {"[]", "[]", -1, 0},
      {"[]", "\xff\x00"sv, -1, 0},
      {"[^]", "x", 0, 1},
      {"[^]", "\x00"sv, 0, 1},
      {"[]a]", "a]", -1, 0},
      {"[^]a]", "xa]", 0, 3},
      {"[\\]]", "a]", 1, 1},
      {"[a\\-c]+", "b-ac", 1, 3},
      {"[^a-z]", "abc1", 3, 1},
      {"[^a-z]", "abcD", 3, 1},
      {"[^a-z]", "ab\x80", 2, 1},
      {"[^a-z]", "\xff", 0, 1},
      {"[^a-z]", "abc", -1, 0},
      {"[\\x80-\\xff]", "a\xfe", 1, 1},
      // Escapes.
      {"\\t", "a\tb", 1, 1},
      {"\\s", "a b", 1, 1},
      {"\\s", "a\tb", -1, 0},
      {"\\b", "a\bb", 1, 1},
      {"\\b", "a b", -1, 0},
      {"\\d", "1d", 1, 1},
      {"\\x41", "zA", 1, 1},
      {"\\X4a", "J", 0, 1},
      {"\\x414", "A4", 0, 2},
      {"\\101", "zA", 1, 1},
      {"\\1012", "A2", 0, 2},
      {"\\777", "a\xff", 1, 1},
      {"\\x", "a\0b"sv, 1, 1},
      {"\\xg", "\x00g"sv, 0, 2},
      {"\\n\\N\\r\\e\\f", "\n\n\r\x1b\f", 0, 5},
      {"\\^a\\^[", "\x01\x1b", 0, 2},
      {"\\^", "a^", 1, 1},
      {"\\8\\.", "a8.", 1, 2},
      {"\\.", "ab", -1, 0},
      {"\\\\", "a\\", 1, 1},
      {"C:\\", "dir C:\\ x", 4, 3},
      {".", "\x00"sv, 0, 1},
  };
  for (const auto& c : kCases) {
    const Regexp re(c.pattern);
    const std::string row = shown(c.pattern) + " in " + shown(c.text);
    // The status must be checked first and end the test on failure, because searching with an
    // invalid pattern throws.
    ASSERT_EQ(re.getStatus(), 0) << row;
    EXPECT_EQ(find(re, c.text), (Found{c.pos, c.len})) << row;
    // Comparing with plain backtracking as well as the table tells a wrong expectation from a
    // wrong matcher: if both comparisons fail, the matcher is the likelier cause.
    EXPECT_EQ(find(re, c.text), plainFind(re, c.text)) << row;
    EXPECT_EQ(findByRows(re, c.text), plainFind(re, c.text)) << row;
    const Match m = re.firstMatch(c.text);
    EXPECT_EQ((Found{m.start, m.extent}), (Found{c.pos, c.len})) << row;
  }
}

// A caret is tied to the given start, not to the beginning of the text: "^a" in "aba" matches from
// 2 but not from 1. Positions are still counted from the beginning of the text. A start equal to
// the size is valid and lets "^" and "$" match nothing there, while a start of -1 or past the size
// finds nothing.
TEST(Regexp, StartsAtTheGivenPosition) {
  static const struct {
    std::string_view pattern;
    std::string_view text;
    int start;
    int pos;
    int len;
  } kCases[] = {
      {"a", "aba", 1, 2, 1},   {"^a", "aba", 2, 2, 1},  {"^a", "aba", 1, -1, 0},
      {"$", "abc", 3, 3, 0},   {"c$", "abc", 1, 2, 1},  {"a", "abc", 3, -1, 0},
      {"a", "abc", 4, -1, 0},  {"a", "abc", -1, -1, 0}, {"^", "abc", 3, 3, 0},
  };
  for (const auto& c : kCases) {
    const std::string row = shown(c.pattern) + " in " + shown(c.text) + " from " +
                            std::to_string(c.start);
    EXPECT_EQ(find(Regexp(c.pattern), c.text, c.start), (Found{c.pos, c.len})) << row;
  }
}

TEST(Regexp, StatusOfEveryPattern) {
  // Status 1 is for an empty pattern or one that begins with a repetition, 3 for the other errors
  // here, including a program that is too long. The limit is 128 words with the end word: 127
  // letters fit and 128 do not. A repetition costs one word and a class 17, so 110 letters and
  // "[b]" take 110 + 17 + 1 = 128, and a star after them is one too many.
  static const struct {
    std::string pattern;
    int status;
  } kCases[] = {
      {"", 1},
      {"*a", 1},
      {"+a", 1},
      {"?a", 1},
      {"^*", 3},
      {"^+", 3},
      {"^?", 3},
      {"a**", 3},
      {"a?*", 3},
      {"a*+", 3},
      {"[abc", 3},
      {"[", 3},
      {"[^", 3},
      {"[\\", 3},
      {"[\\]", 3},
      {"[a-", 3},
      {"a[-", 3},
      {"\\", 0},
      {"a\\", 0},
      {"$*", 0},
      {"a$", 0},
      {"[]*", 0},
      {std::string(127, 'a'), 0},
      {std::string(128, 'a'), 3},
      {std::string(126, 'a') + "*", 0},
      {std::string(127, 'a') + "*", 3},
      {std::string(110, 'a') + "[b]", 0},
      {std::string(111, 'a') + "[b]", 3},
      {std::string(110, 'a') + "[b]*", 3},
      {std::string(109, 'a') + "[b]*", 0},
  };
  for (const auto& c : kCases) {
    const Regexp re(c.pattern);
    EXPECT_EQ(re.getStatus(), c.status) << shown(c.pattern);
  }
  // Both programs fill the space exactly. In the second the class word is at 110, its 16 set words
  // are at 111 to 126, and the end word takes the last place, 127.
  const Regexp longest(std::string(127, 'a'));
  EXPECT_EQ(longest.words()[127], PAT_END);
  const Regexp lastClass(std::string(110, 'a') + "[b]");
  EXPECT_EQ(lastClass.words()[110], PAT_CLASS);
  EXPECT_EQ(lastClass.words()[127], PAT_END);
}

TEST(Regexp, CompiledWords) {
  // A repetition word stands before the item it repeats, and a class word is followed by its 16
  // set words. This program therefore has 4 + 16 + 3 = 23 words.
  std::vector<std::uint16_t> expected = {PAT_BOL, PAT_STAR, 'a', PAT_CLASS};
  const auto bc = setOf("bc");
  expected.insert(expected.end(), bc.begin(), bc.end());
  expected.insert(expected.end(), {'x', PAT_EOL, PAT_END});
  EXPECT_EQ(wordsOf(Regexp("^a*[b-c]x$")), expected);

  // The escape becomes a single 'A' before the "?" is applied to it, and a dollar that is not last
  // compiles to an ordinary character.
  EXPECT_EQ(wordsOf(Regexp("a\\x41?.+$b")),
            (std::vector<std::uint16_t>{'a', PAT_OPTIONAL, 'A', PAT_PLUS, PAT_ANY, '$', 'b',
                                        PAT_END}));

  std::vector<std::uint16_t> negated = {PAT_STAR, PAT_CLASS};
  // A negated class is stored with its set inverted and has no word of its own for the negation.
  // The cast is needed because ~ works on int and would leave bits above the sixteenth set.
  for (const std::uint16_t w : setOf("a")) negated.push_back(static_cast<std::uint16_t>(~w));
  negated.push_back(PAT_END);
  EXPECT_EQ(wordsOf(Regexp("[^a]*")), negated);

  // A caret after an escaped caret at the very end stays a caret.
  EXPECT_EQ(wordsOf(Regexp("a\\^")), (std::vector<std::uint16_t>{'a', '^', PAT_END}));
}

TEST(Regexp, InvalidPatternFailsAtFirstUse) {
  // A handler for foundation::oxException does not catch this error; one for std::exception does.
  static_assert(!std::is_base_of_v<foundation::oxException, RegexpError>);
  static_assert(std::is_base_of_v<std::exception, RegexpError>);
  for (const std::string_view pattern : {""sv, "*x"sv, "a**"sv, "[abc"sv}) {
    const Regexp re(pattern);
    int len = 5;
    try {
      (void)re.index("", len);
      ADD_FAILURE() << "index did not raise for " << pattern;
    } catch (const RegexpError& e) {
      EXPECT_STREQ(e.what(), "[BADRE] Attempt to use invalid regular expression") << pattern;
    }
    EXPECT_THROW((void)re.firstMatch("abc"), RegexpError) << pattern;
    // Start 99 lies outside the text, where a valid pattern would simply find nothing. The error
    // for a bad pattern has to take precedence over that result.
    EXPECT_THROW((void)re.index("abc", len, 99), RegexpError) << pattern;
  }
}

TEST(Regexp, CopiesKeepWordsAndStatus) {
  const Regexp original("a*b*c");
  Regexp copy(original);
  EXPECT_EQ(wordsOf(copy), wordsOf(original));
  EXPECT_EQ(find(copy, "xaabbc"), (Found{1, 5}));
  Regexp bad("");
  copy = bad;
  EXPECT_EQ(copy.getStatus(), 1);
  // Assignment replaces the status along with the words, in both directions: a valid object became
  // invalid above, and here an invalid one becomes usable again.
  bad = original;
  EXPECT_EQ(find(bad, "c"), (Found{0, 1}));
  Regexp moved(std::move(bad));
  EXPECT_EQ(find(moved, "xc"), (Found{1, 1}));
  // An object that was moved from behaves like one with an invalid pattern: it throws rather than
  // searching with leftover words.
  EXPECT_THROW((void)bad.firstMatch("c"), RegexpError);  // NOLINT(bugprone-use-after-move)
}

// Many repetitions against a long line that fails: plain backtracking would
// never finish.
TEST(Regexp, PathologicalPatternsFinish) {
  const std::string line(Regexp::kMaxLine, 'a');
  std::string abab;
  for (int k = 0; k < 512; ++k) abab += "ab";
  std::string stars;
  // Each ".*" takes two words, so 62 of them make 124. With "a$" and the end word that is 127,
  // just within the space for a program.
  for (int k = 0; k < 62; ++k) stars += ".*";
  // The text has 1024 characters and ends in b. Its last a is at 1022, which is why the stars
  // followed by "a" match n - 1 characters.
  const int n = static_cast<int>(abab.size());
  const struct {
    std::string pattern;
    std::string text;
    int pos;
    int len;
  } kCases[] = {
      {"a*a*a*a*a*a*a*a*a*a*a*a*b", line, -1, 0},
      {".*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*b", line, -1, 0},
      {"a+a+a+a+a+a+a+a+a+a+a+a+a+a+a+$", line, 0, Regexp::kMaxLine},
      {"[a]*a*a*a*a*a*a*a*a*a*a*a*a*a*ab", line + "b", 0, Regexp::kMaxLine + 1},
      {"a*a*a*a*a*a*a*a*a*a*a*a*b", line + "b" + line, 0, Regexp::kMaxLine + 1},
      {"[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*a$", abab, -1, 0},
      {"[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*a$", abab + "a", 0, n + 1},
      {stars + "a$", abab, -1, 0},
      {stars + "a$", abab + "a", 0, n + 1},
      {stars + "a", abab, 0, n - 1},
      {".*[cd]", abab, -1, 0},
      {".*[cd]", abab + "c", 0, n + 1},
      {".*[cd]", "c" + abab, 0, 1},
      {"a*a*a*a*a*[b]", line, -1, 0},
      {"a*a*a*a*a*[b]", abab, 0, 2},
      {".*.*.*.*.*.*[x]", abab, -1, 0},
      {"a*[b]", line, -1, 0},
      {"a*[b]", line.substr(1) + "b", 0, Regexp::kMaxLine},
      {".*.*.*x", "x" + abab, 0, 1},
      {".*.*.*x", abab + "x" + abab, 0, n + 1},
  };
  for (const auto& c : kCases) {
    const Regexp re(c.pattern);
    EXPECT_EQ(find(re, c.text), (Found{c.pos, c.len})) << c.pattern;
    // Again, so that what the first search remembered must not leak.
    EXPECT_EQ(find(re, c.text), (Found{c.pos, c.len})) << c.pattern;
    EXPECT_EQ(findByRows(re, c.text), (Found{c.pos, c.len})) << c.pattern;
  }
}

// Backtracking keeps to its budget of steps. A line it settles within them
// is settled there; on any other it stops once they run out, overdrawn by
// at most the run of a repetition, and the rows decide, long before plain
// backtracking would have finished.
TEST(Regexp, BacktrackingKeepsToItsBudget) {
  const std::string aaaa(200, 'a');
  // The length of the text alone does not decide who settles a search. "a*a*a*[b]" succeeds at
  // once when the first star takes all 200 letters and b follows. Without the b, "a*a*[b]" tries
  // each way to split the letters from each start, roughly 200 * 200 * 200 / 6 or 1.3 million
  // splits, and runs out of steps.
  const struct {
    std::string_view pattern;
    std::string text;
    bool byRows;
  } kCases[] = {
      {"[a-z]+_lock", "  spin_lock(&lock);", false},
      {"[a-z]+_lock", "return lock;", false},
      {"a*a*a*[b]", aaaa + "b", false},
      {"a*a*[b]", aaaa, true},
      {"a*a*[b]", aaaa + "c" + aaaa + "b", true},
  };
  for (const auto& c : kCases) {
    const Regexp re(c.pattern);
    const int n = static_cast<int>(c.text.size());
    SearchTrace trace;
    const Match m = tracedIndex(re.words(), c.text, 0, trace);
    EXPECT_EQ((Found{m.start, m.extent}), plainFind(re, c.text)) << c.pattern;
    EXPECT_EQ(trace.byRows, c.byRows) << c.pattern;
    EXPECT_GT(trace.steps, 0) << c.pattern;
    if (c.byRows) {
      EXPECT_GT(trace.steps, stepBudget(n)) << c.pattern;
      EXPECT_LE(trace.steps, stepBudget(n) + n) << c.pattern;
      // Plain backtracking still has no answer after a hundred times the budget, which proves that
      // the row really needs the rows and did not just miss the limit narrowly.
      EXPECT_FALSE(plainIndex(re.words(), c.text, 0, 100 * stepBudget(n))) << c.pattern;
    } else {
      EXPECT_LE(trace.steps, stepBudget(n)) << c.pattern;
    }
  }
}

// Texts longer than the longest line are still searched correctly.
TEST(Regexp, TextsLongerThanALine) {
  // The x occurs only at the front, so patterns beginning with it have one possible starting
  // place. That keeps the failing case with two stars quadratic, and plain backtracking can finish
  // even on this length.
  const std::string longLine = "x" + std::string(3 * Regexp::kMaxLine, 'a');
  static const struct {
    std::string_view pattern;
    std::string_view tail;
  } kCases[] = {{"xa*a*b", "b"}, {"xa*a*b", "c"}, {"xa*a*$", ""}, {"a*a*", ""}, {"a*b", "b"}};
  for (const auto& c : kCases) {
    const Regexp re(c.pattern);
    const std::string text = longLine + std::string(c.tail);
    EXPECT_EQ(find(re, text), plainFind(re, text)) << c.pattern << " " << c.tail;
    EXPECT_EQ(findByRows(re, text), plainFind(re, text)) << c.pattern << " " << c.tail;
  }
}

// The matcher with its memory of failures and its skipping gives exactly
// the results of plain backtracking, on many small random patterns, texts and
// start positions, each pattern searched in several texts in turn.
TEST(Regexp, AgreesWithPlainBacktracking) {
  // The standard fixes the sequence of this generator for a given seed, so a failing case comes up
  // again on the next run.
  std::mt19937 random(20240611);
  const std::string_view patternChars = "aab.**++?[]^$-\\x1c";
  const std::string_view textChars = "aabc-^$";
  const auto pick = [&](std::string_view from, int most) {
    std::string s(random() % static_cast<unsigned>(most + 1), ' ');
    for (auto& ch : s) ch = from[random() % from.size()];
    return s;
  };
  int compared = 0;
  for (int round = 0; round < 6000; ++round) {
    const std::string pattern = pick(patternChars, 9);
    const Regexp re(pattern);
    if (re.getStatus() != 0) continue;
    for (int t = 0; t < 6; ++t) {
      const std::string text = pick(textChars, 12);
      // The loop includes the position just past the last character, where only matches of no
      // characters are possible.
      for (int start = 0; start <= static_cast<int>(text.size()); ++start) {
        const Found plain = plainFind(re, text, start);
        const std::string row = shown(pattern) + " in " + shown(text) + " from " + std::to_string(start);
        ASSERT_EQ(find(re, text, start), plain) << row;
        ASSERT_EQ(findByRows(re, text, start), plain) << row;
        ++compared;
      }
    }
  }
  // Patterns that do not compile are skipped above, so this count makes sure that enough searches
  // took place for the test to mean something.
  EXPECT_GT(compared, 10000);
}

// The same on lines up to the longest a search reads, with every item kind,
// repetitions of each and both anchors. A line is made of runs of one
// character, so that repetitions have long runs to take and give back.
// Plain backtracking can take too long on some of these; such a case is
// left out, and the test makes sure that few are.
TEST(Regexp, AgreesWithPlainBacktrackingOnLongLines) {
  std::mt19937 random(19870502);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const std::string_view kItems[] = {"a",    "b",    "c",     ".",     "[ab]",  "[^a]",
                                            "[b-c]", "[]",  "[^]",   "\\x61", "\\t",   "$",
                                            "^",    "\\s"};
  // Three of the six choices are empty, so about half of the items stand without a repetition.
  static const std::string_view kRepeats[] = {"", "", "", "*", "+", "?"};
  const auto pattern = [&] {
    std::string p = below(5) == 0 ? "^" : "";
    for (int k = 1 + below(6); k > 0; --k) {
      p += kItems[below(std::size(kItems))];
      p += kRepeats[below(std::size(kRepeats))];
    }
    if (below(4) == 0) p += "$";
    return p;
  };
  const auto line = [&] {
    // About three lines in ten may reach almost the longest line; the others are split evenly
    // between limits of 100 and 16. The size is then drawn from 0 up to that limit.
    const int most = below(10) < 3 ? Regexp::kMaxLine - 1 : below(2) == 0 ? 100 : 16;
    const int size = below(most + 1);
    std::string text;
    while (static_cast<int>(text.size()) < size) {
      const int run = below(4) == 0 ? 1 + below(60) : 1 + below(3);
      // The string has nine characters, and the index stays below nine so that its terminating NUL
      // is not picked. Doubled letters come up twice as often.
      text.append(static_cast<std::size_t>(run), "aabbc\t $^"[below(9)]);
    }
    // The last run can go past the chosen size and is cut back here.
    text.resize(static_cast<std::size_t>(size));
    return text;
  };
  int compared = 0;
  int longCompared = 0;
  int skipped = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string p = pattern();
    const Regexp re(p);
    if (re.getStatus() != 0) continue;
    for (int t = 0; t < 4; ++t) {
      const std::string text = line();
      const int n = static_cast<int>(text.size());
      // For an empty line this list includes 1 and -1, so the matchers must also agree on starts
      // outside the text.
      for (const int start : {0, 1, below(n + 1), n - 1, n}) {
        const std::optional<Match> plain = plainIndex(re.words(), text, start, 200000);
        if (!plain) {
          ++skipped;
          continue;
        }
        const std::string row = shown(p) + " in " + shown(text) + " from " + std::to_string(start);
        ASSERT_EQ(find(re, text, start), (Found{plain->start, plain->extent})) << row;
        ASSERT_EQ(findByRows(re, text, start), (Found{plain->start, plain->extent})) << row;
        ++compared;
        if (n > 100) ++longCompared;
      }
    }
  }
  EXPECT_GT(compared, 40000);
  EXPECT_GT(longCompared, 10000);
  // At most one case in fifty may be dropped: with 50000 compared, fewer than 1000 skipped. A
  // larger share would mean that the costly patterns go largely unchecked.
  EXPECT_LT(skipped, compared / 50);
}

TEST(Regexp, RequiredRun) {
  // The run is the longest string of plain characters that a match must contain, the first one on
  // a tie: "xa+b" gives "xa", not "ab". An item under "*" or "?" may be absent and breaks the run.
  // One under "+" occurs at least once, so its last copy joins what follows, and "ab+cd" gives
  // "bcd". Patterns with no such character, and invalid ones, give an empty run instead of
  // throwing.
  static const struct {
    std::string_view pattern;
    std::string_view run;
  } kCases[] = {
      {"abc", "abc"},
      {"^abc$", "abc"},
      {"ab.cde", "cde"},
      {"abc[x]de", "abc"},
      {"ab*cd", "cd"},
      {"ab?cd", "cd"},
      {"a.*b", "a"},
      {"xa+b", "xa"},
      {"ab+cd", "bcd"},
      {"a+", "a"},
      {"[ab]+cd", "cd"},
      {".+", ""},
      {"a*", ""},
      {"x?", ""},
      {"\\x41\\t$", "A\t"},
      {"a$b", "a$b"},
      {"[", ""},
      {"a**", ""},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(Regexp(c.pattern).requiredRun(), c.run) << shown(c.pattern);
}
