// The fixed-text finder on every vector path this processor has: hits on
// each side of the 16- to 64-byte steps, at the end of the text, in either
// case, behind places where only the first and the last byte agree.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "search/finder.h"

using namespace search;

namespace {

std::string pathName(VectorPath path) {
  switch (path) {
    case VectorPath::kBytes: return "bytes";
    case VectorPath::kSse2: return "sse2";
    case VectorPath::kAvx2: return "avx2";
    case VectorPath::kAvx512: return "avx512";
  }
  return "?";
}

// Where text first occurs in line, a byte at a time: under -i the line's
// letters a to z count as upper case (the text is upper-cased already).
std::size_t reference(std::string line, std::string_view text, bool anyCase) {
  if (anyCase)
    for (char& c : line)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return line.find(text);
}

// Lower-cases every other letter, so that the line holds the text in a mix
// of cases.
std::string mixCase(std::string text) {
  for (std::size_t i = 0; i < text.size(); i += 2)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  return text;
}

}  // namespace

TEST(Finder, EveryPathFindsEveryPlacement) {
  static const struct {
    const char* text;
    bool anyCase;
  } kTexts[] = {
      // clang-format off
      {"K", false},     {"K", true},   {"#", true},  {"KY", false},
      {"KEY", false},   {"KEY", true}, {"K-Y", true}, {"INCLUDE_NEXT_LEVEL", true},
      {"A_TEXT_OF_THIRTY_THREE_BYTES_____", false},
      {"\xC4\xD6", true},  // bytes above 127 have no other case
      // clang-format on
  };
  for (const VectorPath path : vectorPaths()) {
    for (const auto& t : kTexts) {
      const std::string text = t.text;
      const Finder finder(text, t.anyCase, path);
      // A filler that holds the first and the last byte of the text at the
      // distance of its length, but never the text itself.
      std::string decoy(text.size(), '.');
      decoy.front() = text.front();
      decoy.back() = text.back();
      if (text.size() <= 2) decoy = ".";
      for (std::size_t length = 0; length <= 160; ++length) {
        for (std::size_t at = 0; at + text.size() <= length; ++at) {
          std::string line;
          while (line.size() < length) line += decoy;
          line.resize(length);
          line.replace(at, text.size(), t.anyCase ? mixCase(text) : text);
          const std::string row = pathName(path) + " [" + text + "] in [" + line + "]";
          EXPECT_EQ(finder.find(line), reference(line, text, t.anyCase)) << row;
        }
        std::string none;
        while (none.size() < length) none += decoy;
        none.resize(length);
        EXPECT_EQ(finder.find(none), reference(none, text, t.anyCase))
            << pathName(path) << " no " << text;
      }
    }
  }
}

TEST(Finder, ExactModeKeepsCaseAndEmptyTextIsAtTheStart) {
  for (const VectorPath path : vectorPaths()) {
    static const struct {
      const char* text;
      bool anyCase;
      const char* line;
      std::size_t at;
    } kCases[] = {
        {"", false, "abc", 0},
        {"", true, "", 0},
        {"KEY", false, "a key and a Key, then KEY", 22},
        {"KEY", false, "key", kNotFound},
        {"KEY", true, "a kEy", 2},
        {"K[Y", true, "k{y k[y", 4},  // '[' and '{' differ by the case bit only
        {"LONGER THAN THE LINE", true, "longer", kNotFound},
    };
    for (const auto& c : kCases)
      EXPECT_EQ(Finder(c.text, c.anyCase, path).find(c.line), c.at)
          << pathName(path) << " [" << c.text << "] in [" << c.line << "]";
  }
}
