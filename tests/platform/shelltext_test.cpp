// The interpreter's text of a command line: the references put in for its
// DOS paths and the texts refused.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "mounted.h"

namespace {

// The units of a template in which each %f is the next DOS path.
platform::ShellUnits units(std::string_view text) {
  platform::ShellUnits result;
  int paths = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "%f") {
      result.push_back(platform::kPathUnit + paths++);
      ++i;
    } else {
      result.push_back(static_cast<unsigned char>(text[i]));
    }
  }
  return result;
}

TEST(ShellText, ReferencesFitTheQuotingAroundThem) {
  static const struct {
    const char* line;
    const char* text;
  } kCases[] = {
      {"rec %f", "rec \"${1}\""},
      {"rec '%f' \"%f\" \\%f \"\\%f\"", "rec ''\"${1}\"'' \"${2}\" \"${3}\" \"${4}\""},
      {"echo %f:1", "echo \"${1}\":1"},
      {"wc -l %f;echo next", "wc -l \"${1}\";echo next"},
      {"wc -l %f|tr -d 0-9", "wc -l \"${1}\"|tr -d 0-9"},
      {"echo '%f'x", "echo ''\"${1}\"''x"},
      {"basename $(dirname %f)", "basename $(dirname \"${1}\")"},
      {"wc -l `echo %f`", "wc -l `echo \"\\${1}\"`"},
      {"cat %f>%f", "cat \"${1}\">\"${2}\""},
      {"sh -c 'wc -l \"$1\"' sh %f", "sh -c 'wc -l \"$1\"' sh \"${1}\""},
      {"sh -c 'case $1 in *.c) cc \"$1\";; esac' sh %f",
       "sh -c 'case $1 in *.c) cc \"$1\";; esac' sh \"${1}\""},
      {"vi +$(echo 1,234 | tr -d ,) %f", "vi +$(echo 1,234 | tr -d ,) \"${1}\""},
      {": \"`rec \\\"%f\\\"`\" \"`rec '%f'`\"",
       ": \"`rec \\\"\\${1}\\\"`\" \"`rec ''\\\"\\${2}\\\"''`\""},
      {": `: \\`rec %f\\``", ": `: \\`rec \"\\\\\\${1}\"\\``"},
      {": \"$(: `rec \"%f\"`)\"", ": \"$(: `rec \"\\${1}\"`)\""},
      {"rec \"$(rec \")\" %f)\"", "rec \"$(rec \")\" \"${1}\")\""},
      {"rec %f # it's %f \" `", "rec \"${1}\" # it's \"${2}\" \" `"},
      {"(rec %f) && { rec \"$HOME\" %f; } || ! rec",
       "(rec \"${1}\") && { rec \"$HOME\" \"${2}\"; } || ! rec"},
      {"rec ${x} $x $1 ${10} $# $? $$ $@ \"$*\" $ %f",
       "rec ${x} $x $1 ${10} $# $? $$ $@ \"$*\" $ \"${1}\""},
      {"for f in %f; do rec \"$f\"; done", "for f in \"${1}\"; do rec \"$f\"; done"},
      {"if (rec %f); then rec; elif ( rec ); then :; fi",
       "if (rec \"${1}\"); then rec; elif ( rec ); then :; fi"},
      {"rec %f 2>&1 >>%f <&0 >|x <>y &>z", "rec \"${1}\" 2>&1 >>\"${2}\" <&0 >|x <>y &>z"},
      {"find %f -exec rec {} \\;", "find \"${1}\" -exec rec {} \\;"},
      {"x=%f rec \"$x\" a=b", "x=\"${1}\" rec \"$x\" a=b"},
      {"rec \"a'b\" 'c\"d' \\$\\(zz\\) a#b ~/x * %f",
       "rec \"a'b\" 'c\"d' \\$\\(zz\\) a#b ~/x * \"${1}\""},
      {"rec %f\nrec '\n' \"\n\" x\\\\", "rec \"${1}\"\nrec '\n' \"\n\" x\\\\"},
      {"rec %f \\", "rec \"${1}\" \\"},
      {"rec = %f != x", "rec = \"${1}\" != x"},
  };
  for (const auto& c : kCases) {
    const auto result = platform::shellText(units(c.line));
    EXPECT_EQ(result.refusal, "") << c.line;
    EXPECT_EQ(result.text, c.text) << c.line;
  }
}

// Whatever the tracker cannot prove the quoting of refuses the text,
// wherever it stands: before a path, around it or after it.
TEST(ShellText, RefusesWhatItDoesNotFollow) {
  static const struct {
    const char* line;
    const char* refusal;
  } kCases[] = {
      {"echo \"$(case x in x) rm -f %f;; esac)\"", "case"},
      {"printf '[%s]\\n' $'\\'\"' %f", "$'"},
      {"echo \"${x:-%f}\"", "${ other than ${name}"},
      {"rec %f; case x in x) ;; esac", "case"},
      {"rec `case x in x) esac` %f", "case"},
      {"rec ${#x} ${ x;} %f", "${ other than ${name}"},
      {"rec ${x %f", "${ other than ${name}"},
      {"rec $\"x\" %f", "$\""},
      {"rec \"$[1]\" %f", "$["},
      {"rec $%f", "$ in front of a path"},
      {"rec \"$%f\"", "$ in front of a path"},
      {"rec $((1)) %f", "$(("},
      {"((x)); rec %f", "(("},
      {"cat <<E\n%f\nE", "<<"},
      {"cat <<<%f", "<<"},
      {"diff <(rec %f) x", "<("},
      {"rec %f >(cat)", ">("},
      {"[[ -f %f ]]", "[["},
      {"function f { rec %f; }", "function"},
      {"f() { rec %f; }", "( where no command starts"},
      {"rec @(a|b) %f", "( where no command starts"},
      {"a=(%f)", "( where no command starts"},
      {"rec (%f)", "( where no command starts"},
      {"rec >(x) %f", ">("},
      {"rec > (x) %f", "( where no command starts"},
      {"rec =(x) %f", "( where no command starts"},
      {"rec {a,b} %f", "{ or } inside a word"},
      {"rec %f{}x", "{ or } inside a word"},
      {"rec =ls %f", "= starting a word"},
      {"alias r='rec \"'\nr ' %f ' # \"", "alias"},
      {"'alias' r=x; r %f", "alias"},
      {"rec %f \\\n x", "\\ before a newline"},
      {"rec \"%f\\\n\"", "\\ before a newline"},
      {"rec \"$(rec # )\n %f)\"", "# inside a command substitution"},
      {"rec `rec # %f`", "# inside a command substitution"},
      {"rec '%f", "unclosed '"},
      {"rec \"%f", "unclosed \""},
      {"rec `rec %f", "unclosed `"},
      {"rec $(rec %f", "unclosed $("},
      {"(rec %f", "unclosed ("},
      {"rec %f)", ") that closes nothing"},
      {"rec `rec )` %f", ") that closes nothing"},
  };
  for (const auto& c : kCases) {
    const auto result = platform::shellText(units(c.line));
    EXPECT_EQ(result.refusal, c.refusal) << c.line;
    EXPECT_EQ(result.text, "") << c.line;
  }
}

// The paths are what needs protecting: a text without one is the user's own.
TEST(ShellText, TextWithoutAPathPassesAsItStands) {
  for (const char* line :
       {"case x in x) echo $'a';; esac", "echo \"${x:-y}\" )", "echo 'unclosed"}) {
    const auto result = platform::shellText(units(line));
    EXPECT_EQ(result.refusal, "") << line;
    EXPECT_EQ(result.text, line) << line;
  }
}

}  // namespace
