/*
 * Pins the command texts that search actions build: placeholders filled into a template, the copy
 * command with its destination, and whether an external command needs a match line. The
 * placeholder and match-line tests run tables of rows through single functions. The copy test
 * instead runs the whole action through the global state, with standard input supplied and
 * std::cout captured, so it has to put both the stream and the state back.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "pcfile/pcfile.h"
#include "search/actions.h"
#include "support.h"

using namespace search;

namespace {

const Placeholder kValues[] = {
    {"%f", "C:\\SRC\\FOO.CPP"},
    {"%d", "C:\\SRC\\"},
    {"%l", "1,234"},
    {"%c", "1"},
};

// Takes the template by value because replacePlaceholder edits its argument in place.
std::string replaced(std::string command, std::span<const Placeholder> values = kValues) {
  replacePlaceholder(command, values);
  return command;
}

}  // namespace

// Placeholders match in either case, and a doubled percent sign is no escape: in "%%f" the first %
// stays and the "%f" behind it is filled in.
TEST(ReplacePlaceholder, EveryOccurrenceInTheTemplate) {
  static const struct {
    const char* text;
    const char* expected;
  } kCases[] = {
      {"QEDIT %f -n%l", "QEDIT C:\\SRC\\FOO.CPP -n1,234"},
      {"EDIT %F %D %L %C", "EDIT C:\\SRC\\FOO.CPP C:\\SRC\\ 1,234 1"},
      {"%f %f", "C:\\SRC\\FOO.CPP C:\\SRC\\FOO.CPP"},
      {"%l%c%d%f", "1,2341C:\\SRC\\C:\\SRC\\FOO.CPP"},
      {"%%f", "%C:\\SRC\\FOO.CPP"},
      {"x%f%", "xC:\\SRC\\FOO.CPP%"},
      // Left alone: not placeholders.
      {"", ""},
      {"START EPM", "START EPM"},
      {"%", "%"},
      {"% f %x %%", "% f %x %%"},
      {"f% 100%", "f% 100%"},
  };
  for (const auto& c : kCases) EXPECT_EQ(replaced(c.text), c.expected) << c.text;
}

// Filling in one placeholder after another would fail here: with the name C:\50%D.TXT, a later
// pass for %d would find the %D inside the inserted name.
TEST(ReplacePlaceholder, InsertedTextIsNotLookedAtAgain) {
  static const struct {
    const char* label;
    const char* text;
    Placeholder values[2];
    const char* expected;
  } kCases[] = {
      // clang-format off
      {"name holding %f", "ED %f", {{"%f", "C:\\A%F.TXT"}, {"%d", "C:\\"}}, "ED C:\\A%F.TXT"},
      {"name holding %d", "%f %d", {{"%f", "C:\\50%D.TXT"}, {"%d", "C:\\"}}, "C:\\50%D.TXT C:\\"},
      {"directory holding %f", "%d %f", {{"%f", "C:\\%F\\X"}, {"%d", "C:\\%F\\"}}, "C:\\%F\\ C:\\%F\\X"},
      {"value of only a placeholder", "%f%f", {{"%f", "%f"}, {"%d", "%d"}}, "%f%f"},
      {"empty value", "a%fb%dc", {{"%f", ""}, {"%d", ""}}, "abc"},
      // clang-format on
  };
  for (const auto& c : kCases) EXPECT_EQ(replaced(c.text, c.values), c.expected) << c.label;
}

// The copy command, with the prompt answered no, for files below the
// wildcard's directory.
TEST(CopyAction, DestinationGetsThePlaceBelowTheWildcard) {
  static const struct {
    const char* wildcard;
    const char* file;
    const char* command;
  } kCases[] = {
      // clang-format off
      {"C:\\SRC\\*.CPP", "C:\\SRC\\FOO.CPP", "XCOPY C:\\SRC\\FOO.CPP D:\\BACKUP\\"},
      {"C:\\SRC\\*.CPP", "C:\\SRC\\SUB\\FOO.CPP", "XCOPY C:\\SRC\\SUB\\FOO.CPP D:\\BACKUP\\SUB\\"},
      {"C:\\SRC\\*.CPP", "C:\\SRC\\A\\B\\FOO.CPP", "XCOPY C:\\SRC\\A\\B\\FOO.CPP D:\\BACKUP\\A\\B\\"},
      {"C:\\*.CPP", "C:\\SUB\\FOO.CPP", "XCOPY C:\\SUB\\FOO.CPP D:\\BACKUP\\SUB\\"},
      // clang-format on
  };
  for (const auto& c : kCases) {
    state.copyDestination = "D:\\BACKUP";
    state.wildcard = std::make_unique<pcfile::oFATEntryName>(c.wildcard);
    const pcfile::oFATEntryName file(c.file);
    const std::string command = c.command;
    const std::string rule(command.size(), '-');
    std::ostringstream out;
    // The old buffer must be back before out is destroyed at the end of the pass, or std::cout
    // would keep a dangling pointer.
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    {
      const support::StandardInput keys("n");
      runActions(ActionInputs{file, 1, 1});
    }
    std::cout.rdbuf(saved);
    EXPECT_EQ(out.str(),
              "\n" + rule + "\n" + command + "\n" + rule + "\n" + command + " [Y/n] ? N\n\n")
        << c.file;
  }
  // The state outlives this test, so a destination or wildcard left here would reach whichever
  // test runs next.
  state.copyDestination.clear();
  state.wildcard.reset();
}

// The percent sign and the letter must be adjacent, so "100% l" takes no line while "%%l" does.
TEST(CommandAction, TakesTheFirstMatchLineOnlyWithPercentL) {
  static const struct {
    const char* command;
    bool takesLine;
  } kCases[] = {{"vi +%l %f", true}, {"VI +%L", true},  {"%%l", true}, {"", false},
                {"vi %f %c", false}, {"100% l", false}, {"%", false}};
  for (const auto& c : kCases) {
    State settings;
    settings.exCommand = c.command;
    EXPECT_EQ(usesFirstMatchLine(settings), c.takesLine) << c.command;
  }
}
