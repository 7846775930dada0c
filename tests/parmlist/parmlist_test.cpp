/*
 * Builds parameter lists from argument vectors and checks the order, values, positions and
 * failures that come out. The table tests go through outcome(), which flattens a list, or the
 * exception its construction raised, into one string, so a row needs only a vector and its
 * expected text. Lookups, the null-terminated constructor, the tokenizer and single parameters are
 * then checked directly.
 */
#include "parmlist/parmlist.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/exception.h"

using namespace parmlist;

namespace {

using Args = std::vector<std::string>;

// The list as "value@position" for positional parameters and
// "KEYWORD=value@position" for keyword ones, in list order, then
// "#count" of positional ones; or the failure it raised.
std::string outcome(const Args& args) {
  // Parsing happens while the list is constructed, so the constructor has to be inside the try. An
  // exception of a type not caught below leaves outcome() and fails the calling test.
  try {
    const oParameterList list(args);
    std::string s;
    for (int i = 0; i < list.getCount(); ++i) {
      const oParameter* p = list.at(i);
      // The cast gives null for a positional parameter. The "=" is added here even when the value
      // is empty, so a bare -i shows as "-I=@1".
      if (const auto* k = dynamic_cast<const oKeywordParameter*>(p)) s += k->getKeyword() + "=";
      s += p->getValue() + "@" + std::to_string(p->getPosition()) + " ";
    }
    return s + "#" + std::to_string(list.countNonKeywordParameters());
  } catch (const foundation::oxException& e) {
    return "ox:" + e.getWhere() + "|" + e.getWhy() + "|" + e.getModule();
  } catch (const foundation::StringIndexError&) {
    return "index error";
  }
}

}  // namespace

TEST(ParameterList, ClassifiesAndOrdersTokens) {
  // Positions count parameters, not entries: "-ir" becomes -I at 1 and -R at 2, which moves the
  // following "main" to 3. Entries are not parsed in isolation either: a stray quote can merge two
  // of them, as "abc\"" and "x" do, or split one, as in "ab\"cd".
  static const struct {
    Args args;
    const char* list;
  } kCases[] = {
      {{"VESK"}, "VESK@0 #1"},
      {{}, "#0"},
      {{"VESK", "-i", "/copy"}, "VESK@0 -I=@1 /COPY=@2 #1"},
      {{"C:\\TOOLS\\VESK.EXE", "-ir", "main", "*.c", "/ex=edit %f"},
       "C:\\TOOLS\\VESK.EXE@0 main@3 *.c@4 -I=@1 -R=@2 /EX=edit %f@5 #3"},
      {{"V", "a=b", "/*", "&x", "-abc", "w"}, "V@0 w@7 A=b@1 /*=@2 &X=@3 -A=@4 -B=@5 -C=@6 #2"},
      {{"V", " -i"}, "V@0  -i@1 #2"},  // the first character is the blank
      {{"V", "-x5", "-x=5", "-", "-I"}, "V@0 -X=@1 -5=@2 -X==5@3 -=@4 -I=@5 #1"},
      {{"V", "/EX", "/EX=", "/ex=  edit ", "  /ed=Vi  "},
       "V@0 /EX=@1 /EX=@2 /EX=  edit@3 /ED=Vi@4 #1"},
      {{"V", "=", "a=", "=b"}, "V@0 =@1 A=@2 =b@3 #1"},
      {{"V", "abc\"", "x"}, "V@0 abc\"\"x\"@1 #2"},  // one unquoted token
      {{"V", "ab\"cd"}, "V@0 ab@1 cd\"@2 #3"},
      {{"V", "\"abc", "*.cpp"}, "V@0 abc@1 *.cpp\"@2 #3"},  // the quote ends at the next
      {{"V", "a b\tc", "MiXed  Case"}, "V@0 a b\tc@1 MiXed  Case@2 #3"},
      {{"V", "\"x y\"", "z"}, "V@0 x y@1 z@2 #3"},  // no blank after a quoted entry
      {{"V", "a\"", "b"}, "V@0 a\"\"b\"@1 #2"},
      {{"V", " \"q\" "}, "V@0 q@1 #2"},  // a quoted entry goes in as it stands
  };
  for (const auto& c : kCases) {
    std::string row;
    // The brackets make empty and blank entries visible in a failure message: {"V", " -i"} prints
    // as [V][ -i].
    for (const auto& a : c.args) row += "[" + a + "]";
    EXPECT_EQ(outcome(c.args), c.list) << row;
  }
}

TEST(ParameterList, RejectsUnparsableCommandLines) {
  const std::string noQuote = "ox:oParser::getNext()|No Ending Apostrophe Found|PARMLIST";
  // A null outcome stands for noQuote. One bad entry fails the whole list, and its neighbours
  // matter: a lone quote at the end has no closing partner, but the same quote followed by "x"
  // gives the index error.
  static const struct {
    Args args;
    const char* outcome;
  } kCases[] = {
      {{"V", "\"abc"}, nullptr},    {{"V", "\""}, nullptr},       {{"V", "  \""}, nullptr},
      {{"V", ""}, "index error"},   {{"V", "   "}, "index error"}, {{""}, "index error"},
      {{"V", "\"\""}, "index error"}, {{"V", "\"", "x"}, "index error"},
      {{"V", "a", "\"\"", "b"}, "index error"},
  };
  for (const auto& c : kCases) {
    std::string row;
    for (const auto& a : c.args) row += "[" + a + "]";
    EXPECT_EQ(outcome(c.args), c.outcome ? c.outcome : noQuote) << row;
  }
}

TEST(ParameterList, Lookups) {
  const oParameterList list(Args{"VESK", "-i", "main", "/ex=first", "*.c", "/EX=second", "-R"});
  EXPECT_EQ(list.countNonKeywordParameters(), 3);
  EXPECT_EQ(list.getNonKeywordParameter(0)->getValue(), "VESK");
  EXPECT_EQ(list.getNonKeywordParameter(1)->getValue(), "main");
  EXPECT_EQ(list.getNonKeywordParameter(2)->getValue(), "*.c");
  for (const char* name : {"-i", "-I", "/ex", "/Ex", "-r"}) EXPECT_TRUE(list.contains(name)) << name;
  // A name matches only as a whole and with its prefix character: "ex" does not find /EX, and "-"
  // does not find -I.
  for (const char* name : {"-x", "/copy", "", "ex", "-"}) EXPECT_FALSE(list.contains(name)) << name;
  // With a keyword given twice the first one wins: "first" at position 3, not "second" at 5.
  EXPECT_EQ(list.find("/ex")->getValue(), "first");
  EXPECT_EQ(list.find("/ex")->getPosition(), 3);

  // The list holds seven parameters, so 7 is the first index past the end.
  for (int n : {-1, 7, 100}) {
    try {
      (void)list.getNonKeywordParameter(n);
      ADD_FAILURE() << n;
    } catch (const foundation::oxException& e) {
      EXPECT_EQ(e.getWhere(), "oParameterList::getNonKeywordParameter") << n;
      EXPECT_EQ(e.getWhy(), "Didnt find the parm") << n;
      EXPECT_EQ(e.getModule(), "PARMLIST") << n;
    }
  }
  // Positional parameters fill slots 0 to 2 and keywords 3 to 6. An index that lands on a keyword
  // throws a plain string instead of an oxException, so it needs a handler of its own.
  for (int n : {3, 6}) {
    try {
      (void)list.getNonKeywordParameter(n);
      ADD_FAILURE() << n;
    } catch (const char* text) {
      EXPECT_STREQ(text, "Didnt find the positional parm") << n;
    }
  }
  try {
    (void)list.find("/copy");
    ADD_FAILURE();
  } catch (const foundation::oxException& e) {
    std::ostringstream report;
    e.report(report);
    // The line number is read from the exception itself, so edits that move the throw do not break
    // the expected text.
    EXPECT_EQ(report.str(),
              "\n\n----- An Exception has occurred! ----- \n\n"
              "Where     : oParameterList::find()\n"
              "Why       : No Match Found\n\n"
              "File Name : PARMLIST\n"
              "Line No   : " + std::to_string(e.getLine()) + "\n"
              "Exception : oxException\n\n");
    EXPECT_GT(e.getLine(), 0u);
  }
}

TEST(ParameterList, BuildsFromANullTerminatedVector) {
  const char* const argv[] = {"VESK", "-ir", "main", "*.c", nullptr};
  const oParameterList list(argv);
  EXPECT_EQ(list.countNonKeywordParameters(), 3);
  EXPECT_TRUE(list.contains("-r"));
  // A null in first place means no entries at all, not even a program name.
  const char* const none[] = {nullptr};
  EXPECT_EQ(oParameterList(none).getCount(), 0);
}

// Every short vector of awkward entries builds or raises one of the
// expected failures; nothing else escapes and nothing reads out of bounds.
TEST(ParameterList, SurvivesAwkwardVectors) {
  const std::vector<std::string> pieces = {"",   " ",  "\"",  "=",   "-",    "a",  "\"a",
                                           "a\"", "-ab", "/x=", "\t", "\"\" ", " \"a b"};
  for (const auto& a : pieces)
    for (const auto& b : pieces)
      for (const auto& c : pieces) {
        // Even an empty list gives "#0", so the real check is that no other exception type gets
        // out of outcome(). The 13 pieces make 2,197 vectors.
        const std::string result = outcome({"VESK", a, b, c});
        EXPECT_FALSE(result.empty()) << a << b << c;
      }
  const std::string longEntry(100000, 'x');
  EXPECT_EQ(outcome({"V", longEntry, "-i"}), "V@0 " + longEntry + "@1 -I=@2 #2");
}

TEST(Parser, SplitsAtSeparatorsOutsideQuotes) {
  // Runs of separators count as one, and those at either end give no token. A closing quote ends
  // its token even with "four" directly behind it, while a quote inside a word, as in fi"ve, is an
  // ordinary character.
  oParser parser("  one \"two  three\"four\t\tfi\"ve  ", " \t");
  std::vector<std::string> tokens;
  while (parser.hasMore()) tokens.push_back(parser.getNext());
  EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two  three", "four", "fi\"ve"}));

  for (const char* text : {"", "   ", "a"}) {
    // hasMore() must already be false when only separators are left; otherwise the loop would
    // throw outside the try.
    oParser p(text, " ");
    while (p.hasMore()) (void)p.getNext();
    try {
      (void)p.getNext();
      ADD_FAILURE() << text;
    } catch (const foundation::oxException& e) {
      EXPECT_EQ(e.getWhere(), "oParser::getNext()") << text;
      EXPECT_EQ(e.getWhy(), "Parsed Beyond End Of String") << text;
    }
  }
}

TEST(Parameter, NumbersAndPrint) {
  // The whole value must be a number, so "12x" and "7 " are neither kind. An exponent makes a
  // value real but not integer.
  static const struct {
    const char* value;
    bool integer, real;
  } kCases[] = {{"12", true, true},   {"-3", true, true},    {"", false, false},
                {"1.5", false, true}, {"abc", false, false}, {"7 ", false, false},
                {"1e3", false, true}, {"12x", false, false}};
  for (const auto& c : kCases) {
    const oParameter p(c.value, 1);
    EXPECT_EQ(p.isInteger(), c.integer) << c.value;
    EXPECT_EQ(p.isReal(), c.real) << c.value;
  }

  std::ostringstream out;
  out << oParameter("main", 3) << oKeywordParameter("/ex=edit %f", 5);
  EXPECT_EQ(out.str(),
            "The Value is    >main<\nThe Position is >3<\n"
            "The Value is    >edit %f<\nThe Position is >5<\nThe Keyword is  >/EX<\n");

  oParameter p("a", 1);
  EXPECT_EQ(p.setValue("b"), "b");
  p.setPosition(4);
  EXPECT_TRUE(p == oParameter("b", 4));
  EXPECT_FALSE(p == oParameter("b", 3));
  EXPECT_FALSE(p == oParameter("bb", 4));
  // Positional before keyword, each kind by position.
  EXPECT_TRUE(oParameter("x", 9) < oKeywordParameter("-i", 1));
  EXPECT_FALSE(oKeywordParameter("-i", 1) < oParameter("x", 9));
  // The keyword text plays no part in the order: -i at 1 comes before -a at 2.
  EXPECT_TRUE(oKeywordParameter("-i", 1) < oKeywordParameter("-a", 2));
  // Equal parameters must not be less than each other, as sorting requires of a comparison.
  EXPECT_FALSE(oParameter("x", 2) < oParameter("x", 2));
}
