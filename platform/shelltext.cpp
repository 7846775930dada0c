// The interpreter's text of a command line: where each DOS path stood, a
// reference to its positional parameter in the form the quoting there
// needs, so that no host name is ever read as shell text.
//
// The quoting is followed through this part of the shell's grammar, which
// the POSIX shells and their kin (dash, bash, mksh, busybox sh) read alike:
//   - words of plain characters, '...', "...", backslash escapes;
//   - $name, $1 and the special parameters ($? $# $$ $! $- $* $@), ${name}
//     and ${1};
//   - $(...) and `...`, nested;
//   - ( ) subshells where a command starts, { and } as words of their own;
//   - the operators ; & | && || and newlines, the redirections < > >> >|
//     <> <& >& (a descriptor number before them is a word);
//   - comments, outside command substitutions.
// Whatever else stands anywhere in a text that holds a path refuses the
// whole text: a word of its own that reads the rest otherwise (case,
// function, [[, alias), $ before anything but a name, a parameter, (,
// { or a blank ($' $" $[ ...), ${ with more than a name, $(( and ((, <<,
// <( >(, ( where no command starts (extended globs, arrays, function
// definitions, zsh's =(...)), { or } inside a word, a word starting with =,
// a backslash before a newline, a comment inside a substitution, an
// unclosed quote, substitution or subshell, and a ) that closes nothing.
#include "platform/internal.h"

#include <string_view>

namespace platform {

namespace {

constexpr int kEnd = -1;

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isNameStart(int c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(int c) { return isNameStart(c) || isDigit(c); }

bool isOneOf(int c, std::string_view set) {
  return c >= 0 && c < kPathUnit && set.find(static_cast<char>(c)) != std::string_view::npos;
}

bool holdsPath(const ShellUnits& units, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (units[i] >= kPathUnit) return true;
  return false;
}

enum class Quoting { kNone, kSingle, kDouble };

// What stands for path n: a double-quoted parameter, closing and reopening
// single quotes around it, bare inside double quotes. It holds no backslash
// and no backquote, so no level of backquotes changes it.
std::string reference(int n, Quoting quoting) {
  std::string parameter = "${" + std::to_string(n + 1) + "}";
  if (quoting == Quoting::kDouble) return parameter;
  if (quoting == Quoting::kSingle) return "'\"" + parameter + "\"'";
  return "\"" + parameter + "\"";
}

// The text of a backquoted substitution as the shell reads it once more:
// a backslash goes in front of $, a backquote or a backslash, and in double
// quotes in front of a double quote.
ShellUnits unescapeBackquoted(const ShellUnits& units, std::size_t from, std::size_t to,
                              bool inDouble) {
  ShellUnits text;
  for (std::size_t i = from; i < to; ++i) {
    const int next = i + 1 < to ? units[i + 1] : kEnd;
    if (units[i] == '\\' && (isOneOf(next, "$`\\") || (inDouble && next == '"'))) ++i;
    text.push_back(units[i]);
  }
  return text;
}

// The reverse: the text written so that reading it once more gives text.
std::string escapeBackquoted(std::string_view text, bool inDouble) {
  std::string out;
  for (const char c : text) {
    if (c == '$' || c == '`' || c == '\\' || (inDouble && c == '"')) out += '\\';
    out += c;
  }
  return out;
}

// One pass over a text: the place read, what it gave so far, and the
// first thing in it that is not understood.
struct Reading {
  explicit Reading(const ShellUnits& text, int around = 0) : units(text), substitutions(around) {}

  const ShellUnits& units;
  int substitutions;  // command substitutions around the place read
  std::size_t pos = 0;
  std::string out;
  std::string refusal;

  [[nodiscard]] int at(std::size_t ahead = 0) const {
    return pos + ahead < units.size() ? units[pos + ahead] : kEnd;
  }
  // Passes on the byte at the place read.
  void take() {
    out += static_cast<char>(at());
    ++pos;
  }
  // Puts in the reference for the path at the place read.
  void takePath(Quoting quoting) {
    out += reference(at() - kPathUnit, quoting);
    ++pos;
  }
  void refuse(std::string_view why) {
    if (refusal.empty()) refusal = why;
  }
  [[nodiscard]] bool failed() const { return !refusal.empty(); }
};

// A word as read so far: the few words that change how the rest of the
// text is read are known by it.
struct Word {
  bool open = false;
  std::string text;  // its characters, quotes and escapes removed
  bool quoted = false;
  bool expands = false;  // it holds a parameter, a substitution or a path
  bool brace = false;    // it holds an unquoted { or }
  bool leadingEquals = false;

  [[nodiscard]] bool plain() const { return !quoted && !expands; }
  [[nodiscard]] bool is(std::string_view word) const { return plain() && text == word; }

  // Why the text cannot be passed on with this word in it; empty when it can.
  [[nodiscard]] std::string_view refusal() const {
    for (const std::string_view reserved : {"case", "function", "[["})
      if (is(reserved)) return reserved;
    // An alias changes how the lines after it are read; the builtin that
    // makes one runs under a quoted name too.
    if (!expands && text == "alias") return "alias";
    if (brace && !is("{") && !is("}") && !is("{}")) return "{ or } inside a word";
    if (leadingEquals && !is("=")) return "= starting a word";
    return {};
  }

  // Whether a command may start after it (a subshell, for one).
  [[nodiscard]] bool startsCommand() const {
    for (const std::string_view word :
         {"!", "{", "if", "then", "else", "elif", "do", "while", "until"})
      if (is(word)) return true;
    return false;
  }
};

// Reads a list of commands up to the end of the text, or up to and with
// the ")" that closes it.
class CommandList {
 public:
  // unclosed: the refusal when the text ends before the closing ")"; null
  // for a list that runs to the end.
  CommandList(Reading& reading, const char* unclosed) : r_(reading), unclosed_(unclosed) {}

  void read();

 private:
  enum class Place { kCommandStart, kAfterWord, kAfterRedirection };

  void step(int c);
  void close(int c);
  void startWord();
  void endWord();
  void plainChar(int c);
  void path(Quoting quoting);
  void singleQuoted();
  void doubleQuoted();
  void escape(bool inDouble);
  void dollar();
  void parameterInBraces();
  void substitution();
  void backquoted(bool inDouble);
  void subshell();
  void redirection();
  void comment();

  Reading& r_;
  const char* unclosed_;
  Place place_ = Place::kCommandStart;
  Word word_;
};

void CommandList::read() {
  while (!r_.failed()) {
    const int c = r_.at();
    if (c == kEnd || c == ')') {
      endWord();
      close(c);
      return;
    }
    step(c);
  }
}

void CommandList::step(int c) {
  if (c >= kPathUnit) return path(Quoting::kNone);
  switch (c) {
    case ' ':
    case '\t': endWord(); return r_.take();
    case '\n':
    case ';':
    case '&':
    case '|':
      endWord();
      r_.take();
      place_ = Place::kCommandStart;
      return;
    case '<':
    case '>': endWord(); return redirection();
    case '(': return subshell();
    case '\'': return singleQuoted();
    case '"': return doubleQuoted();
    case '\\': return escape(false);
    case '$': return dollar();
    case '`': return backquoted(false);
    case '#':
      if (!word_.open) return comment();
      break;
    default: break;
  }
  plainChar(c);
}

void CommandList::close(int c) {
  if (c == kEnd) {
    if (unclosed_) r_.refuse(unclosed_);
  } else if (!unclosed_) {
    r_.refuse(") that closes nothing");
  } else {
    r_.take();
  }
}

void CommandList::startWord() {
  if (word_.open) return;
  word_ = Word{};
  word_.open = true;
}

void CommandList::endWord() {
  if (!word_.open) return;
  word_.open = false;
  if (const auto why = word_.refusal(); !why.empty()) r_.refuse(why);
  const bool target = place_ == Place::kAfterRedirection;
  place_ = !target && word_.startsCommand() ? Place::kCommandStart : Place::kAfterWord;
}

void CommandList::plainChar(int c) {
  startWord();
  if (word_.text.empty() && word_.plain() && c == '=') word_.leadingEquals = true;
  if (c == '{' || c == '}') word_.brace = true;
  word_.text += static_cast<char>(c);
  r_.take();
}

void CommandList::path(Quoting quoting) {
  startWord();
  word_.expands = true;
  r_.takePath(quoting);
}

void CommandList::singleQuoted() {
  startWord();
  word_.quoted = true;
  r_.take();
  for (;;) {
    const int c = r_.at();
    if (c == kEnd) return r_.refuse("unclosed '");
    if (c >= kPathUnit) {
      path(Quoting::kSingle);
      continue;
    }
    r_.take();
    if (c == '\'') return;
    word_.text += static_cast<char>(c);
  }
}

void CommandList::doubleQuoted() {
  startWord();
  word_.quoted = true;
  r_.take();
  while (!r_.failed()) {
    const int c = r_.at();
    if (c == kEnd) return r_.refuse("unclosed \"");
    if (c == '"') return r_.take();
    if (c >= kPathUnit) {
      path(Quoting::kDouble);
    } else if (c == '\\') {
      escape(true);
    } else if (c == '$') {
      dollar();
    } else if (c == '`') {
      backquoted(true);
    } else {
      word_.text += static_cast<char>(c);
      r_.take();
    }
  }
}

void CommandList::escape(bool inDouble) {
  startWord();
  word_.quoted = true;
  const int next = r_.at(1);
  // An escape in front of a reference would undo its quoting.
  if (next >= kPathUnit) {
    ++r_.pos;
    return;
  }
  // A line continuation joins what stands around it into one token.
  if (next == '\n') return r_.refuse("\\ before a newline");
  r_.take();
  if (next == kEnd) return;
  if (inDouble && !isOneOf(next, "$`\"\\")) word_.text += '\\';
  word_.text += static_cast<char>(next);
  r_.take();
}

void CommandList::dollar() {
  startWord();
  word_.expands = true;
  const int next = r_.at(1);
  if (next == '(') return substitution();
  if (next == '{') return parameterInBraces();
  if (next >= kPathUnit) return r_.refuse("$ in front of a path");
  if (isNameChar(next) || isOneOf(next, "?#$!-*@")) {
    r_.take();
    return r_.take();
  }
  if (next == kEnd || isBlank(next) || next == '\n') return r_.take();
  r_.refuse("$" + std::string(1, static_cast<char>(next)));
}

// ${name} or ${1}; a default, a length, a pattern or anything else in the
// braces is not followed.
void CommandList::parameterInBraces() {
  static constexpr std::string_view kRefusal = "${ other than ${name}";
  const bool name = isNameStart(r_.at(2));
  if (!name && !isDigit(r_.at(2))) return r_.refuse(kRefusal);
  std::size_t end = 3;
  while (name ? isNameChar(r_.at(end)) : isDigit(r_.at(end))) ++end;
  if (r_.at(end) != '}') return r_.refuse(kRefusal);
  for (std::size_t i = 0; i <= end; ++i) r_.take();
}

void CommandList::substitution() {
  if (r_.at(2) == '(') return r_.refuse("$((");
  r_.take();
  r_.take();
  ++r_.substitutions;
  CommandList(r_, "unclosed $(").read();
  --r_.substitutions;
}

// A backquoted substitution is read again by the shell, so its text is
// translated on its own and written back with its escapes.
void CommandList::backquoted(bool inDouble) {
  startWord();
  word_.expands = true;
  const ShellUnits& units = r_.units;
  const std::size_t from = r_.pos + 1;
  std::size_t end = from;
  while (end < units.size() && units[end] != '`')
    end += units[end] == '\\' && end + 1 < units.size() ? 2 : 1;
  if (end >= units.size()) return r_.refuse("unclosed `");
  const ShellUnits text = unescapeBackquoted(units, from, end, inDouble);
  Reading inner(text, r_.substitutions + 1);
  CommandList(inner, nullptr).read();
  if (inner.failed()) return r_.refuse(inner.refusal);
  r_.out += '`';
  if (holdsPath(units, from, end)) {
    r_.out += escapeBackquoted(inner.out, inDouble);
  } else {
    for (std::size_t k = from; k < end; ++k) r_.out += static_cast<char>(units[k]);
  }
  r_.out += '`';
  r_.pos = end + 1;
}

void CommandList::subshell() {
  if (word_.open || place_ != Place::kCommandStart) return r_.refuse("( where no command starts");
  if (r_.at(1) == '(') return r_.refuse("((");
  r_.take();
  CommandList(r_, "unclosed (").read();
  place_ = Place::kAfterWord;
}

void CommandList::redirection() {
  const int c = r_.at();
  const int next = r_.at(1);
  if (c == '<' && next == '<') return r_.refuse("<<");
  if (next == '(') return r_.refuse(c == '<' ? "<(" : ">(");
  r_.take();
  if (next == '>' || next == '&' || (c == '>' && next == '|')) r_.take();
  place_ = Place::kAfterRedirection;
}

// Up to the newline, which ends a command as ever.
void CommandList::comment() {
  if (r_.substitutions > 0) return r_.refuse("# inside a command substitution");
  for (int c = r_.at(); c != kEnd && c != '\n'; c = r_.at()) {
    if (c >= kPathUnit) {
      r_.takePath(Quoting::kNone);
    } else {
      r_.take();
    }
  }
}

}  // namespace

ShellText shellText(const ShellUnits& units) {
  ShellText result;
  if (!holdsPath(units, 0, units.size())) {
    for (const int c : units) result.text += static_cast<char>(c);
    return result;
  }
  Reading reading(units);
  CommandList(reading, nullptr).read();
  if (reading.failed()) {
    result.refusal = reading.refusal;
  } else {
    result.text = std::move(reading.out);
  }
  return result;
}

}  // namespace platform
