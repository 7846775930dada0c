/*
 * Checks which extensions count as binary and how a file header pads the space between name and
 * description.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "search/directory.h"
#include "search/report.h"

using namespace search;

TEST(Report, BinaryExtensions) {
  // Letter case is ignored.
  for (const char* ext : {"OBJ", "obj", "Exe", "LIB", "dll"})
    EXPECT_EQ(isBinaryExtension(ext), 1) << ext;
  // The whole extension must match: neither a prefix, a longer word nor a leading dot will do.
  for (const char* ext : {"", "CPP", "OB", "OBJX", ".OBJ", "COM", "BIN"})
    EXPECT_EQ(isBinaryExtension(ext), 0) << ext;
}

TEST(Report, HeaderLayoutByNameLength) {
  const std::string description = "D";
  // Up to 47 characters, dots fill to column 47; from 48 to 79 they move to a new line. From 80 to
  // 127 the padding is 127 minus the length, so 100 leaves 27, and longer names get none.
  const struct {
    std::size_t length;
    std::string padding;  // what stands between the name and the description
  } kCases[] = {
      // clang-format off
      {12, std::string(35, '.')},       {46, "."},
      {47, ""},                         {48, "\n" + std::string(47, '.')},
      {79, "\n" + std::string(47, '.')}, {80, std::string(47, '.')},
      {100, std::string(27, '.')},      {126, "."},
      {127, ""},                        {200, ""},
      // clang-format on
  };
  for (const auto& c : kCases) {
    const std::string name(c.length, 'N');
    std::ostringstream out;
    printFileHeader(name, description, out);
    EXPECT_EQ(out.str(), name + c.padding + description + "\n") << c.length;
  }
}
