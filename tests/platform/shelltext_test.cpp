// The interpreter's text of a command line: the references put in for its
// DOS paths, the texts refused, and random texts run under four shells.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <random>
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

// ---- Random templates under four shells --------------------------------------
//
// Templates are drawn from shell tokens, with DOS paths among them, each
// with what the shells print when they run it: printf '[%s]' shows every
// argument that arrives, and each DOS path must arrive as its host path,
// whole. Some draws take one construct that is not followed; those must be
// refused with its reason. The rest run under the shell with canaries on
// PATH, which record it when anything runs them.

// In a drawn text, kMarker and 'A' + k stand for the DOS path of place k.
constexpr char kMarker = '\x01';

// A text and what it prints, for a command drawn on its own.
struct Drawn {
  std::string text;     // with markers
  std::string output;   // standard output and error, in the order written
  std::string refusal;  // the reason expected; empty when the text is followed
};

// What a drawn construct not followed looks like, where it goes and why
// it is refused. @P is a DOS path.
enum class Shape { kCommand, kWord, kTrailing };
struct Alien {
  const char* text;
  Shape shape;
  const char* refusal;
};
const Alien kAliens[] = {
    {"case a1 in a1) printf '[%s]' @P;; esac", Shape::kCommand, "case"},
    {"printf '[%s]' \"$(case a1 in a1) printf %s @P;; esac)\"", Shape::kCommand, "case"},
    {": <<E\n@P\nE\n", Shape::kCommand, "<<"},
    {"((a1=1))", Shape::kCommand, "(("},
    {"[[ -n @P ]]", Shape::kCommand, "[["},
    {"function fn { :; }", Shape::kCommand, "function"},
    {"fn() { :; }", Shape::kCommand, "( where no command starts"},
    {"a1=(@P)", Shape::kCommand, "( where no command starts"},
    {": <(printf a1)", Shape::kCommand, "<("},
    {"alias zz=printf", Shape::kCommand, "alias"},
    {": \"$(: # @P\n)\"", Shape::kCommand, "# inside a command substitution"},
    {"$'a1\\''", Shape::kWord, "$'"},
    {"$\"a1\"", Shape::kWord, "$\""},
    {"$((1))", Shape::kWord, "$(("},
    {"$[1]", Shape::kWord, "$["},
    {"\"${x:-'@P'}\"", Shape::kWord, "${ other than ${name}"},
    {"${#v}", Shape::kWord, "${ other than ${name}"},
    {"$@P", Shape::kWord, "$ in front of a path"},
    {"@(a1|@P)", Shape::kWord, "( where no command starts"},
    {"{a1,'@P'}", Shape::kWord, "{ or } inside a word"},
    {"=a1", Shape::kWord, "= starting a word"},
    {"a1\\\nb0", Shape::kWord, "\\ before a newline"},
    {" '", Shape::kTrailing, "unclosed '"},
    {" \"", Shape::kTrailing, "unclosed \""},
    {" `", Shape::kTrailing, "unclosed `"},
    {" $(", Shape::kTrailing, "unclosed $("},
    {"; (", Shape::kTrailing, "unclosed ("},
    {" )", Shape::kTrailing, ") that closes nothing"},
};

// The values of the variables v and w in the shells' environment, and
// what stands for $#, the number of paths, in a drawn output.
constexpr const char* kV = " a  b*";
constexpr const char* kW = "b0";
constexpr const char* kCount = "\x02";

// Where the output of the commands being drawn goes: out for standard
// output (a substitution takes it), err for what the test reads.
struct Streams {
  std::string* out;
  std::string* err;
};

// The text written so that a backquoted substitution reads it back.
std::string backquoted(const std::string& text, bool inDouble) {
  std::string out = "`";
  for (const char c : text) {
    if (c == '$' || c == '`' || c == '\\' || (inDouble && c == '"')) out += '\\';
    out += c;
  }
  return out + "`";
}

std::string withoutTrailingNewlines(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class TemplateDraw {
 public:
  TemplateDraw(std::uint32_t seed, const std::vector<std::string>& hosts)
      : random_(seed), hosts_(hosts) {}

  Drawn draw() {
    Drawn drawn;
    alien_ = chance(35) ? &kAliens[pick(std::size(kAliens))] : nullptr;
    if (alien_) drawn.refusal = alien_->refusal;
    list(drawn.text, {&drawn.output, &drawn.output}, 0, true);
    // Not placed on the way: at the end.
    if (alien_) {
      if (alien_->shape == Shape::kWord) drawn.text += "; printf '[%s]' ";
      if (alien_->shape == Shape::kCommand) drawn.text += "; ";
      drawn.text += alienText();
    }
    return drawn;
  }

 private:
  unsigned pick(std::size_t n) { return static_cast<unsigned>(random_() % n); }
  bool chance(unsigned percent) { return pick(100) < percent; }
  template <std::size_t N>
  const char* any(const char* const (&choices)[N]) {
    return choices[pick(N)];
  }

  // A path: its marker in the text, its host path as the value.
  std::string path(std::string& text) {
    const auto k = pick(hosts_.size());
    text += kMarker;
    text += static_cast<char>('A' + k);
    return hosts_[k];
  }

  std::string alienText() {
    std::string text;
    for (const char* c = alien_->text; *c; ++c) {
      if (c[0] == '@' && c[1] == 'P') {
        static_cast<void>(path(text));
        ++c;
      } else {
        text += *c;
      }
    }
    alien_ = nullptr;
    return text;
  }

  bool placeAlien(Shape shape) { return alien_ && alien_->shape == shape && chance(15); }

  void list(std::string& text, Streams to, int depth, bool comments) {
    const unsigned commands = 1 + pick(3);
    for (unsigned i = 0; i < commands; ++i) {
      if (i > 0 && chance(10)) {
        // Every command drawn succeeds: what follows || does not run.
        std::string skipped;
        text += " || ";
        command(text, {&skipped, &skipped}, depth, comments);
        continue;
      }
      if (i > 0) {
        static const char* const kSeparators[] = {"; ", "\n", " && ", ";", " ;\n ", "\t;\t"};
        text += comments && chance(15) ? " # " + comment() + "\n" : any(kSeparators);
      }
      command(text, to, depth, comments);
    }
  }

  std::string comment() {
    static const char* const kJunk[] = {"'",    "\"", "`",  "$(",    "(", ")",
                                        "case", "{",  "\\", "${x:-", "a1"};
    std::string text;
    for (unsigned n = pick(4); n > 0; --n) {
      if (chance(30)) {
        static_cast<void>(path(text));
      } else {
        text += any(kJunk);
      }
    }
    return text;
  }

  void command(std::string& text, Streams to, int depth, bool comments) {
    if (placeAlien(Shape::kCommand)) {
      text += alienText();
      return;
    }
    const unsigned kind = depth >= 3 ? 0 : pick(20);
    if (kind < 10) return printfCommand(text, to, depth);
    std::string inner;
    switch (kind) {
      case 10:
      case 11:
        text += "( ";
        list(text, to, depth + 1, comments);
        text += " )";
        return;
      case 12:
        text += "{ ";
        list(text, to, depth + 1, false);
        text += "; }";
        return;
      case 13:
        text += "if :; then ";
        list(text, to, depth + 1, false);
        text += "; fi";
        return;
      case 14:
      case 15:
        // Substitutions whose commands write to standard error.
        text += ": $( { ";
        list(text, {to.err, to.err}, depth + 1, false);
        text += "; } >&2 )";
        return;
      case 16:
        list(inner, {to.err, to.err}, depth + 1, false);
        text += ": " + backquoted("{ " + inner + "; } >&2", false);
        return;
      case 17:
        printfCommand(text, to, depth);
        text += " | cat";
        return;
      default: return forLoop(text, to, depth);
    }
  }

  void printfCommand(std::string& text, Streams to, int depth) {
    text += "printf '[%s]'";
    std::string shown;
    for (unsigned n = 1 + pick(3); n > 0; --n) {
      text += " ";
      if (placeAlien(Shape::kWord)) {
        text += alienText();
        continue;
      }
      shown += "[" + word(text, *to.err, depth) + "]";
    }
    *to.out += shown;
  }

  void forLoop(std::string& text, Streams to, int depth) {
    text += "for i in";
    std::string shown;
    for (unsigned n = 1 + pick(2); n > 0; --n) {
      text += " ";
      shown += "[" + word(text, *to.err, depth) + "]";
    }
    text += "; do printf '[%s]' \"$i\"; done";
    *to.out += shown;
  }

  // A word of one to three pieces; its value.
  std::string word(std::string& text, std::string& err, int depth) {
    std::string value;
    for (unsigned n = 1 + pick(3); n > 0; --n) value += piece(text, err, depth);
    return value;
  }

  std::string piece(std::string& text, std::string& err, int depth) {
    static const char* const kPlain[] = {"a1", "b0", "x.9", "-",  "%",  ":",  "+",
                                         ",",  "@",  "]",   "a#", "a!", "a=b"};
    // Not \&: bash 5.2 drops the ; after it in { ...; } inside $( ).
    static constexpr std::string_view kEscaped = ";|()<>'\" #*?[]{}!~=`$";
    switch (pick(10)) {
      case 0:
      case 1: {
        const std::string plain = any(kPlain);
        text += plain;
        return plain;
      }
      case 2:
      case 3: return path(text);
      case 4: {
        const char c = kEscaped[pick(kEscaped.size())];
        text += '\\';
        text += c;
        return std::string(1, c);
      }
      case 5: text += '\\'; return path(text);
      case 6: text += chance(50) ? "${w}" : "$#"; return text.back() == '#' ? kCount : kW;
      case 7: return singleQuoted(text);
      default: return doubleQuoted(text, err, depth);
    }
  }

  std::string singleQuoted(std::string& text) {
    static const char* const kInside[] = {"a1", " ", "  ", "\t", "\n", "\"",   "`", "$(",
                                          "${", ";", "|",  "&",  "#",  "\\",   "(", ")",
                                          "{",  "}", "*",  "!",  "~",  "case", "$"};
    std::string value;
    text += '\'';
    for (unsigned n = pick(4); n > 0; --n) {
      if (chance(30)) {
        value += path(text);
      } else {
        const std::string inside = any(kInside);
        text += inside;
        value += inside;
      }
    }
    text += '\'';
    return value;
  }

  std::string doubleQuoted(std::string& text, std::string& err, int depth) {
    static const struct {
      const char* text;
      const char* value;
    } kInside[] = {
        {"a1", "a1"},   {" ", " "},       {"'", "'"},     {";|&", ";|&"},   {"#", "#"},
        {"()", "()"},   {"<>", "<>"},     {"{}", "{}"},   {"*?~!", "*?~!"}, {"\n", "\n"},
        {"\t", "\t"},   {"case", "case"}, {"$ ", "$ "},   {"\\$", "$"},     {"\\\"", "\""},
        {"\\\\", "\\"}, {"\\`", "`"},     {"\\a", "\\a"}, {"\\'", "\\'"},   {"${v}", kV},
        {"${w}", kW},   {"$#", kCount},
    };
    std::string value;
    text += '"';
    for (unsigned n = pick(4); n > 0; --n) {
      const unsigned kind = pick(10);
      if (kind < 3) {
        value += path(text);
      } else if (kind == 3 && depth < 3) {
        value += captured(text, err, depth);
      } else {
        const auto& inside = kInside[pick(std::size(kInside))];
        text += inside.text;
        value += inside.value;
      }
    }
    text += '"';
    return value;
  }

  // $( ) or backquotes inside double quotes: what the commands print.
  std::string captured(std::string& text, std::string& err, int depth) {
    std::string out, inner;
    list(inner, {&out, &err}, depth + 1, false);
    text += chance(50) ? "$( " + inner + " )" : backquoted(inner, true);
    return withoutTrailingNewlines(out);
  }

  std::mt19937 random_;
  const std::vector<std::string>& hosts_;
  const Alien* alien_ = nullptr;
};

// Host names that split, glob, substitute or end a quote wherever a shell
// reads them as text; and names of directories, for paths through them.
const char* const kHostileFiles[] = {
    "- a*b.txt",    "$(zz) x.txt", "`zz`.txt", "'\";zz;'.txt",
    "nl\nzz\n.txt", "a  b\tc.txt", "*",        "-n",
    "[zz].txt",     "a'b(c).t",    "$x&y.t",   "it's \"$(zz)\" `zz`.txt",
    "b\\zz.txt",    "{a,b}.t",     "~zz",      "\xff\xfe;zz",
};
const char* const kHostileDirs[] = {"d $(zz) *", "-x'y", "d\nzz", "a&b"};

// A mounted tree holding the hostile names, canaries zz, ZZ, touch and rm
// in bin that write CANARY when anything runs them, and a file zz for a
// glob to find.
class HostilePlaces : public MountedTree {
 public:
  HostilePlaces() {
    for (const char* canary : {"bin/zz", "bin/ZZ", "bin/touch", "bin/rm"}) {
      file(canary, "#!/bin/sh\necho \"$0 $*\" >> '" + path("canary") + "'\n");
      mode(canary, 0755);
    }
    file("zz");
    for (std::size_t k = 0; k < std::size(kHostileFiles); ++k) {
      const std::string dir = "H" + std::to_string(k);
      file(dir + "/" + kHostileFiles[k]);
      add("D:\\" + dir + "\\", platform::kArchive, path(dir + "/" + kHostileFiles[k]), "");
    }
    for (std::size_t k = 0; k < std::size(kHostileDirs); ++k) {
      const std::string dir = "G" + std::to_string(k);
      file(dir + "/" + kHostileDirs[k] + "/f.txt");
      const auto& added =
          add("D:\\" + dir + "\\", platform::kDirectory, path(dir + "/" + kHostileDirs[k]), "\\");
      dos_.push_back(added + "F.TXT");
      hosts_.push_back(hosts_.back() + "f.txt");
    }
  }

  [[nodiscard]] const std::vector<std::string>& hosts() const { return hosts_; }

  // The DOS line of a drawn text.
  [[nodiscard]] std::string line(const std::string& text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == kMarker) {
        out += dos_[static_cast<std::size_t>(text[++i] - 'A')];
      } else {
        out += text[i];
      }
    }
    return out;
  }

  // The host paths of the drawn text's DOS paths, in order.
  [[nodiscard]] std::vector<std::string> paths(const std::string& text) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == kMarker) out.push_back(hosts_[static_cast<std::size_t>(text[i + 1] - 'A')]);
    return out;
  }

 private:
  // The one entry of the DOS directory dir with the attribute, under the
  // host path host; its DOS path, with tail after it.
  const std::string& add(const std::string& dir, int attribute, const std::string& host,
                         const char* tail) {
    platform::ffblk blk{};
    for (int r = platform::findfirst(dir + "*.*", 0x37, blk); r == 0; r = platform::findnext(blk)) {
      if ((blk.ff_attrib & platform::kDirectory) == (attribute & platform::kDirectory) &&
          blk.ff_name[0] != '.')
        break;
    }
    dos_.push_back(dir + blk.ff_name + tail);
    hosts_.push_back(host + (*tail ? "/" : ""));
    return dos_.back();
  }

  std::vector<std::string> dos_, hosts_;
};

// True when the DOS path of each marker ends where the marker does: what
// follows neither continues a DOS name nor is a backslash that escapes
// nothing.
bool endsAfterEachPath(const std::string& line) {
  static constexpr std::string_view kContinues = ".!#%-@^_{}~";
  static constexpr std::string_view kEscapable = "'`()&$\"";
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != kMarker) continue;
    const char next = i + 2 < line.size() ? line[i + 2] : ' ';
    const char after = i + 3 < line.size() ? line[i + 3] : ' ';
    if (std::isalnum(static_cast<unsigned char>(next)) || next == kMarker ||
        kContinues.find(next) != std::string_view::npos ||
        (next == '\\' && kEscapable.find(after) == std::string_view::npos))
      return false;
  }
  return true;
}

// Bytes as C would write them, for failure messages.
std::string shown(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\' || c == '"') {
      out += std::string("\\") + c;
    } else if (u < 0x20 || u >= 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A shell as the interpreter is run: its program and argv[0] (busybox is
// its sh when called by that name).
struct Shell {
  const char* name;
  const char* program;
  const char* argv0;
};

void PrintTo(const Shell& shell, std::ostream* os) { *os << shell.name; }

class ShellTextUnder : public testing::TestWithParam<Shell> {};

TEST_P(ShellTextUnder, RandomTemplatesGiveEachPathWhole) {
  const Shell& shell = GetParam();
  ASSERT_TRUE(std::ifstream(shell.program).good())
      << shell.program << " is not installed (.ci/deps installs it)";
  const HostilePlaces places;
  const std::vector<std::string> env = {"PATH=" + places.path("bin") + ":/usr/bin:/bin",
                                        std::string("v=") + kV, std::string("w=") + kW,
                                        "HOME=" + places.root(), "LC_ALL=C"};
  // The first seed and the number of draws; the environment may change them
  // to look further.
  const std::string seedText = platform::getenv("VESK_SHELL_SEED");
  const std::string drawsText = platform::getenv("VESK_SHELL_DRAWS");
  const std::uint32_t first =
      seedText.empty() ? 1 : static_cast<std::uint32_t>(std::stoul(seedText));
  const std::uint32_t draws =
      drawsText.empty() ? 2500 : static_cast<std::uint32_t>(std::stoul(drawsText));
  std::uint32_t accepted = 0;
  for (std::uint32_t seed = first; seed < first + draws; ++seed) {
    TemplateDraw draw(seed, places.hosts());
    Drawn drawn = draw.draw();
    // A text without a path passes as it stands: each draw holds one.
    while (drawn.text.find(kMarker) == std::string::npos || !endsAfterEachPath(drawn.text))
      drawn = draw.draw();
    const auto count = std::to_string(places.paths(drawn.text).size());
    for (auto at = drawn.output.find(kCount); at != std::string::npos;
         at = drawn.output.find(kCount, at))
      drawn.output.replace(at, 1, count);
    const std::string line = places.line(drawn.text);
    const auto result = platform::interpreterLine(line);
    const std::string label = std::string(shell.name) + ", seed " + std::to_string(seed) + ": " +
                              shown(line) + "\ninterpreter text " + shown(result.text);
    if (!drawn.refusal.empty()) {
      ASSERT_EQ(result.refusal, drawn.refusal) << label;
      continue;
    }
    ASSERT_EQ(result.refusal, "") << label;
    ASSERT_EQ(result.paths, places.paths(drawn.text)) << label;
    std::vector<std::string> argv = {shell.argv0, "-c", result.text, "vesk"};
    argv.insert(argv.end(), result.paths.begin(), result.paths.end());
    const auto run = support::runProgram(shell.program, argv, env, places.root());
    ASSERT_EQ(shown(run.output), shown(drawn.output)) << label;
    ASSERT_EQ(run.status, 0) << label;
    ASSERT_FALSE(places.exists("canary")) << label << "\n" << places.read("canary");
    ++accepted;
  }
  EXPECT_GT(accepted, draws / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellTextUnder,
    testing::Values(Shell{"dash", "/bin/dash", "dash"}, Shell{"bash", "/bin/bash", "bash"},
                    Shell{"mksh", "/bin/mksh", "mksh"}, Shell{"busybox", "/bin/busybox", "sh"}),
    [](const testing::TestParamInfo<Shell>& info) { return std::string(info.param.name); });

}  // namespace
