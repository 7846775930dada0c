/*
 * Feeds command lines to readOptions and compares two results per row: the State it filled,
 * flattened to one string, and the text it wrote to std::cerr. A map stands in for the environment
 * through the lookup callback, so a row chooses whether fallback values exist. Each row starts
 * from a new State, so no setting carries over to the next.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "parmlist/parmlist.h"
#include "search/state.h"

using namespace search;

namespace {

// The settings as one line: the eight flags in the order -i -d -r -f -n -t
// -x -b, then the search string, /COPY, /EDIT and /EX values.
std::string settings(const State& s) {
  std::string line;
  // A nonzero flag shows as 1 whatever its value, so the rows check truth, not the exact number.
  for (int flag : {s.ignoreCase, s.debug, s.recursive, s.fileNamesOnly, s.lineNumbers, s.noTotals,
                   s.regularExpression, s.skipBinary})
    line += flag ? '1' : '0';
  return line + " [" + s.searchString + "] [" + s.copyDestination + "] [" + s.editCommand + "] [" +
         s.exCommand + "]";
}

struct Outcome {
  std::string settings;
  std::string err;
};

Outcome readWith(const std::vector<std::string>& args,
                 const std::map<std::string, std::string, std::less<>>& env) {
  const parmlist::oParameterList list(args);
  State s;
  std::ostringstream err;
  std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
  readOptions(list, s, [&env](std::string_view name) {
    // The comparator std::less<> lets find take the string_view directly, without building a
    // std::string key.
    const auto it = env.find(name);
    // An absent name reads as an empty string.
    return it == env.end() ? std::string() : it->second;
  });
  // Put back before err is destroyed, or std::cerr would go on writing to a dead buffer.
  std::cerr.rdbuf(saved);
  return {settings(s), err.str()};
}

}  // namespace

TEST(Options, SwitchesAndKeywordValues) {
  const std::map<std::string, std::string, std::less<>> env = {
      {"VESK_COPY", "d:\\backup"}, {"VESK_EDIT", "qedit"}, {"VESK_EX", "run %f"}};
  const std::map<std::string, std::string, std::less<>> none;
  static const std::string kWarning =
      "-i is not valid for Regular Expression Searches - Ignored!\n";
  // A /copy value given on the command line comes out upper-cased, d:\backup as D:\BACKUP, while
  // the one from VESK_COPY keeps its case. A keyword with no value, with or without the equals
  // sign, takes the environment's.
  const struct {
    std::vector<std::string> args;
    bool withEnv;
    const char* settings;
    std::string err;
  } kCases[] = {
      // clang-format off
      {{"VESK", "Main", "*.c"}, true, "00000000 [Main] [] [] []", ""},
      {{"VESK", "-i", "Main", "*.c"}, false, "10000000 [MAIN] [] [] []", ""},
      {{"VESK", "-IDRFNTB", "a", "*.c"}, false, "11111101 [A] [] [] []", ""},
      {{"VESK", "-i", "-x", "M.in", "*.c"}, false, "00000010 [M.in] [] [] []", kWarning},
      {{"VESK", "-x", "M.in", "*.c"}, false, "00000010 [M.in] [] [] []", ""},
      {{"VESK", "a", "b", "/copy=d:\\backup", "/edit=Vi", "/ex=Edit %f"}, true,
       "00000000 [a] [D:\\BACKUP] [Vi] [Edit %f]", ""},
      {{"VESK", "a", "b", "/COPY", "/EDIT=", "/EX"}, true,
       "00000000 [a] [d:\\backup] [qedit] [run %f]", ""},
      {{"VESK", "a", "b", "/COPY", "/EDIT", "/EX="}, false, "00000000 [a] [] [] []", ""},
      {{"VESK", "a", "b"}, true, "00000000 [a] [] [] []", ""},  // absent: no fallback
      {{"VESK", "a", "b", "/ex=first", "/EX=second"}, false, "00000000 [a] [] [] [first]", ""},
      // clang-format on
  };
  for (const auto& c : kCases) {
    std::string row;
    for (const auto& a : c.args) row += a + " ";
    const Outcome got = readWith(c.args, c.withEnv ? env : none);
    EXPECT_EQ(got.settings, c.settings) << row;
    EXPECT_EQ(got.err, c.err) << row;
  }
}
