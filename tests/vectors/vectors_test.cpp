// Every loop of every vector width against a reference a byte at a time:
// the widths this processor has, each with all its loops (a path may take
// some of another width), and a width of 64 bytes whose operations are
// plain loops with masks of 64 bits, as AVX-512 has them, so that the logic
// of that width runs on every machine.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vectors/internal.h"

namespace vectors {
namespace {

struct Bytes64Ops {
  struct Vector {
    std::array<unsigned char, 64> b;
  };
  using Mask = std::uint64_t;
  static constexpr std::size_t kWidth = 64;
  static Vector load(const char* p) {
    Vector v{};
    std::memcpy(v.b.data(), p, kWidth);
    return v;
  }
  static Vector splat(char c) {
    Vector v{};
    v.b.fill(static_cast<unsigned char>(c));
    return v;
  }
  template <class Lane>
  static Vector lanes(Vector a, Vector b, Lane lane) {
    for (std::size_t k = 0; k < kWidth; ++k)
      a.b[k] = static_cast<unsigned char>(lane(a.b[k], b.b[k]));
    return a;
  }
  template <class Test>
  static Mask compare(Vector a, Vector b, Test test) {
    Mask m = 0;
    for (std::size_t k = 0; k < kWidth; ++k)
      m |= static_cast<Mask>(test(a.b[k], b.b[k]) ? 1 : 0) << k;
    return m;
  }
  static Vector bitOr(Vector a, Vector b) {
    return lanes(a, b, [](unsigned x, unsigned y) { return x | y; });
  }
  static Vector addBytes(Vector a, Vector b) {
    return lanes(a, b, [](unsigned x, unsigned y) { return x + y; });
  }
  static Mask equal(Vector a, Vector b) {
    return compare(a, b, [](unsigned char x, unsigned char y) { return x == y; });
  }
  static Mask greater(Vector a, Vector b) {
    return compare(a, b, [](unsigned char x, unsigned char y) {
      return static_cast<signed char>(x) > static_cast<signed char>(y);
    });
  }
  static Mask either(Mask a, Mask b) { return a | b; }
  static Mask both(Mask a, Mask b) { return a & b; }
  static bool any(Mask m) { return m != 0; }
  static std::uint64_t bits(Mask m) { return m; }
  static Vector countIn(Vector v, Mask m) {
    for (std::size_t k = 0; k < kWidth; ++k)
      v.b[k] = static_cast<unsigned char>(v.b[k] + ((m >> k) & 1));
    return v;
  }
  static std::uint64_t sumOfBytes(Vector v) {
    std::uint64_t sum = 0;
    for (const unsigned char c : v.b) sum += c;
    return sum;
  }
  static unsigned bitCount(std::uint64_t x) { return vectors::bitCount(x); }
};

constexpr Loops kBytes64 = loopsOf<Bytes64Ops>("bytes64");
// The line loops also for a shorter longest line, which shifts the blocks
// and windows against the steps.
constexpr std::size_t kShortLine = 256;
constexpr Loops kBytes64Short = loopsOf<Bytes64Ops, kShortLine>("bytes64, short lines");

// The widths to test: those of this processor, the one of 64 bytes above.
std::vector<const Loops*> widths() {
  std::vector<const Loops*> all{&kBytes64};
  for (const VectorPath path : vectorPaths())
    if (path != VectorPath::kBytes) all.push_back(&widthLoops(path));
  return all;
}

// The same with the longest line each one's line loops are built for.
struct LineLoops {
  const Loops* loops;
  std::size_t longest;
};
std::vector<LineLoops> lineWidths() {
  std::vector<LineLoops> all{{&kBytes64Short, kShortLine}};
  for (const Loops* loops : widths()) all.push_back({loops, kLongestLine});
  return all;
}

// Texts from a few bytes, so that the bytes looked for stand often and
// close together; a small generator makes them the same on every run.
class Texts {
 public:
  std::string next(std::size_t size, std::string_view alphabet) {
    std::string text(size, ' ');
    for (char& c : text) c = alphabet[step() % alphabet.size()];
    return text;
  }
  std::uint32_t step() {
    seed_ = seed_ * 1103515245U + 12345U;
    return seed_ >> 16;
  }

 private:
  std::uint32_t seed_ = 12345;
};

TEST(Loops, FindEitherFindsTheFirstOfTwoBytes) {
  const std::string base(300, 'x');
  for (const Loops* loops : widths()) {
    for (std::size_t size = 0; size <= base.size(); size += size < 140 ? 1 : 17) {
      std::string text = "a" + base.substr(0, size);  // the byte before is never looked at
      const char* begin = text.data() + 1;
      const auto expect = [&](std::size_t first) {
        ASSERT_EQ(loops->findEither(begin, begin + size, 'a', 'b') - begin,
                  static_cast<std::ptrdiff_t>(first))
            << loops->name << " size " << size;
      };
      expect(size);
      for (std::size_t at = 0; at < size; ++at) {
        for (const char c : {'a', 'b'}) {
          text[1 + at] = c;
          expect(at);
          if (at + 70 < size) {
            text[1 + at + 70] = c == 'a' ? 'b' : 'a';
            expect(at);
            text[1 + at + 70] = 'x';
          }
          text[1 + at] = 'x';
        }
      }
    }
  }
}

// Whether the character at i of a name keeps it from being complete as it
// stands, as completeName looks at it.
bool oddInName(const std::string& name, std::size_t i) {
  const char c = name[i];
  return c == '/' || (c >= 'a' && c <= 'z') || (name[i - 1] == '\\' && (c == '\\' || c == '.'));
}

TEST(Loops, CompleteNameStopsAtTheFirstOddVector) {
  static const char kBytes[] = "AB.\\\\/a:Z1\x80";
  Texts texts;
  for (const Loops* loops : widths()) {
    for (int n = 0; n < 20000; ++n) {
      const std::size_t size = 3 + texts.step() % 130;
      // Mostly clean names, with an odd byte now and then.
      std::string name = "D:\\" + texts.next(size - 3, "ABCDEFGHIJKLMNOP.\\1_");
      if (n % 2 == 0 && size > 3) name[3 + texts.step() % (size - 3)] = kBytes[texts.step() % 11];
      std::size_t from = 3;
      const bool complete = loops->completeName(name.data(), from, name.size());
      std::size_t firstOdd = 3;
      while (firstOdd < size && !oddInName(name, firstOdd)) ++firstOdd;
      const std::string row = std::string(loops->name) + " " + name;
      if (complete) {
        EXPECT_EQ(firstOdd, size) << row;
      } else {
        EXPECT_LE(from, firstOdd) << row;
        // Past 64 bytes a whole vector fits on every width.
        EXPECT_FALSE(firstOdd == size && size >= 3 + 64) << row;
      }
    }
  }
}

// Where the text (upper case) occurs in line, any case taking a letter of
// the line in either case.
std::size_t occurs(std::string line, const std::string& text, bool anyCase) {
  if (anyCase)
    for (char& c : line)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return line.find(text);
}

PairNeedle needleOf(const std::string& text, bool anyCase) {
  const auto bit = [&](char c) {
    return static_cast<char>(anyCase && isUpperLetter(static_cast<unsigned char>(c)) ? 0x20 : 0);
  };
  return {.text = text.data(),
          .size = text.size(),
          .anyCase = anyCase,
          .first = static_cast<char>(text.front() | bit(text.front())),
          .firstBit = bit(text.front()),
          .last = static_cast<char>(text.back() | bit(text.back())),
          .lastBit = bit(text.back())};
}

TEST(Loops, FindPairFindsTheFirstPlaceOrSaysWhereItStopped) {
  static const struct {
    const char* text;
    bool anyCase;
  } kTexts[] = {{"K", false},  {"KY", true},    {"KEY", false},        {"KEY", true},
                {"K-Y", true}, {"KYYK", false}, {"INCLUDE_NEXT", true}};
  Texts texts;
  for (const Loops* loops : widths()) {
    for (const auto& t : kTexts) {
      const std::string text = t.text;
      const PairNeedle needle = needleOf(text, t.anyCase);
      for (int n = 0; n < 3000; ++n) {
        std::string line = texts.next(texts.step() % 300, t.anyCase ? "kKyYeE-" : "KYE-");
        if (n % 3 == 0 && line.size() >= text.size())
          line.replace(texts.step() % (line.size() - text.size() + 1), text.size(), text);
        const std::string row = std::string(loops->name) + " [" + text + "] in [" + line + "]";
        const std::size_t first = occurs(line, text, t.anyCase);
        std::size_t at = 0;
        const std::size_t found = loops->findPair(needle, line.data(), line.size(), at);
        if (found != kNoPair) {
          EXPECT_EQ(found, first) << row;
        } else {
          EXPECT_TRUE(first == std::string::npos || first >= at) << row;
          EXPECT_GT(at + text.size() + 63, line.size()) << row;
        }
      }
    }
  }
}

// Lines of the given lengths, each with its line feed.
std::string linesOf(const std::vector<std::size_t>& lengths) {
  std::string text;
  for (const std::size_t n : lengths) text += std::string(n, 'a') + "\n";
  return text;
}

// Pieces of lines for the line loops: short and long lines, some longer
// than longest, and lines about the bounds of the blocks.
std::vector<std::string> linePieces(std::size_t longest, Texts& texts) {
  std::vector<std::string> pieces = {
      "",
      std::string(3 * longest, 'x'),
      linesOf({longest, 3, longest, longest}),
      linesOf({3, longest + 1, 2}),
      linesOf({longest / 2 - 1, longest / 2 - 1, longest / 2 - 1, longest / 2}),
      linesOf({longest / 2, longest / 2, longest / 2, 1}),
      linesOf({0, 2 * longest - 2, 3}),
  };
  for (int n = 0; n < 60; ++n) {
    std::vector<std::size_t> lengths;
    const std::size_t most = n % 3 == 0 ? longest + 40 : longest / 3;
    for (std::size_t total = 0; total < 4 * longest; total += lengths.back() + 1)
      lengths.push_back(texts.step() % most);
    pieces.push_back(linesOf(lengths));
  }
  return pieces;
}

std::int32_t lineFeeds(const std::string& piece, std::size_t from, std::size_t to) {
  std::int32_t n = 0;
  for (std::size_t i = from; i < to; ++i) n += piece[i] == '\n' ? 1 : 0;
  return n;
}

TEST(Loops, LineLoopsCountAndCheckAsTheBytesDo) {
  Texts texts;
  for (const LineLoops& width : lineWidths()) {
    const Loops* const loops = width.loops;
    const std::size_t longest = width.longest;
    const std::size_t block = longest / 2 / 128 * 128;  // on every width
    for (const std::string& piece : linePieces(longest, texts)) {
      const char* const base = piece.data();
      for (const std::size_t from : {std::size_t{0}, std::size_t{5}, std::size_t{77}}) {
        if (from > piece.size()) continue;
        const std::size_t to = piece.size();
        const std::string row = std::string(loops->name) + " longest " + std::to_string(longest) +
                                ", " + std::to_string(to) + " bytes from " + std::to_string(from);

        // The blocks, each with a line feed or not.
        bool everyBlock = true;
        std::size_t blocksEnd = from;
        for (; to - blocksEnd >= block; blocksEnd += block)
          everyBlock = everyBlock && lineFeeds(piece, blocksEnd, blocksEnd + block) > 0;
        EXPECT_EQ(loops->blocksHoldLineFeeds(base, from, to), everyBlock) << row;
        std::size_t at = from;
        std::int32_t lines = 3;
        EXPECT_EQ(loops->tallyLineFeedsInBlocks(base, at, to, lines), everyBlock) << row;
        EXPECT_EQ(at, everyBlock ? blocksEnd : from) << row;
        EXPECT_EQ(lines, 3 + (everyBlock ? lineFeeds(piece, from, blocksEnd) : 0)) << row;

        at = from;
        lines = loops->tallyLineFeeds(base, at, to);
        EXPECT_EQ(lines, lineFeeds(piece, from, at)) << row;
        EXPECT_LT(to - at, 64U) << row;

        // The windows, from one line's last line feed to the next.
        std::size_t windowStart = from;
        bool windows = true;
        while (windows && to - windowStart > longest + 1) {
          std::size_t end = windowStart + longest + 1;
          while (end > windowStart && piece[end - 1] != '\n') --end;
          windows = end > windowStart;
          if (windows) windowStart = end;
        }
        std::size_t lineStart = from;
        EXPECT_EQ(loops->stepLineWindows(base, lineStart, to), windows) << row;
        EXPECT_EQ(lineStart, windowStart) << row;

        // The count with the check of each line, finished a byte at a
        // time from where the loop stopped, against one all by bytes.
        LineCount count{from, 0};
        at = from;
        loops->countLineFeeds(base, at, to, count);
        EXPECT_EQ(count.lines, lineFeeds(piece, from, at)) << row;
        const std::size_t last = at > from ? piece.rfind('\n', at - 1) : std::string::npos;
        EXPECT_EQ(count.lineStart, last == std::string::npos || last < from ? from : last + 1)
            << row;
        const auto finish = [&](LineCount c, std::size_t i) {
          for (; i < to; ++i) {
            if (piece[i] != '\n') continue;
            if (i - c.lineStart > longest) return LineCount{c.lineStart, -c.lines - 1};
            ++c.lines;
            c.lineStart = i + 1;
          }
          return c;
        };
        const LineCount byLoop = finish(count, at);
        const LineCount byBytes = finish(LineCount{from, 0}, from);
        EXPECT_EQ(byLoop.lines, byBytes.lines) << row;
      }
    }
  }
}

}  // namespace
}  // namespace vectors
