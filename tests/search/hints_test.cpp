// The hints for a command line a Unix shell misled: when each is given,
// and its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parmlist/parmlist.h"
#include "search/hints.h"

using namespace search;

namespace {

std::string row(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "] ";
  return text;
}

}  // namespace

TEST(Hints, NamesAfterTheWildcard) {
  const struct {
    std::vector<std::string> args;
    std::string hint;
  } kCases[] = {
      {{"VESK", "key", "a.cpp", "b.cpp"},
       "vesk: 1 more name follows the wildcard and is ignored; quote the wildcard ('*.cpp') so "
       "that the shell leaves it to vesk"},
      {{"VESK", "-n", "key", "a.cpp", "/ex=less", "b.cpp", "c.cpp", "-r"},
       "vesk: 2 more names follow the wildcard and are ignored; quote the wildcard ('*.cpp') so "
       "that the shell leaves it to vesk"},
      // None follows: no hint.
      {{"VESK", "key", "*.cpp"}, ""},
      {{"VESK", "key", "*.cpp", "-i", "/EX", "a=b"}, ""},
      {{"VESK", "key"}, ""},
      {{"VESK"}, ""},
  };
  for (const auto& c : kCases) {
    const parmlist::oParameterList list(c.args);
    EXPECT_EQ(ignoredNamesHint(list), c.hint) << row(c.args);
  }
  std::vector<std::string> many = {"VESK", "key"};
  many.resize(1236, "f.cpp");
  EXPECT_EQ(ignoredNamesHint(parmlist::oParameterList(many)).substr(0, 34),
            "vesk: 1,233 more names follow the ");
}

TEST(Hints, HostPathTakenForAKeyword) {
  const struct {
    std::vector<std::string> args;
    std::string hint;
  } kCases[] = {
      {{"VESK", "key", "/srv/x/*.c"},
       "vesk: /srv/x/*.c is read as a keyword; reach host paths through a drive, as in "
       "'Z:/srv/x/*.c'"},
      {{"VESK", "/usr/include", "*.h"},
       "vesk: /usr/include is read as a keyword; reach host paths through a drive, as in "
       "'Z:/usr/include'"},
      // The first one is told; blanks around it are no part of it.
      {{"VESK", "key", " /a/b ", "/c/d"},
       "vesk: /a/b is read as a keyword; reach host paths through a drive, as in 'Z:/a/b'"},
      {{"VESK", "key", "*.c", "/x=a/b"},
       "vesk: /x=a/b is read as a keyword; reach host paths through a drive, as in 'Z:/x=a/b'"},
      // Known keywords, any case, with or without a value; no further
      // slash; the program's own name.
      {{"VESK", "key", "*.c", "/COPY=/srv/backup", "/edit=/usr/bin/vi", "/Ex=/bin/echo %f"}, ""},
      {{"VESK", "key", "*.c", "/ex/"},
       "vesk: /ex/ is read as a keyword; reach host paths through "
       "a drive, as in 'Z:/ex/'"},
      {{"VESK", "key", "*.c", "/x", "/", "/EX", "-r", "a/b", "Z:/srv/x/*.c"}, ""},
      {{"/usr/local/bin/vesk", "key", "*.c"}, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(hostPathHint(c.args), c.hint) << row(c.args);
}
