// Command-line parameters.
#include "parmlist/parmlist.h"

#include <cstdlib>
#include <memory>
#include <ostream>
#include <typeinfo>

#include "foundation/bytes.h"
#include "foundation/console.h"
#include "foundation/exception.h"

namespace parmlist {

namespace {

constexpr std::string_view kModule = "PARMLIST";
// Besides parting words, the blank is what build puts after each entry that it quotes.
constexpr std::string_view kSeparators = " \t";
constexpr char kQuote = '"';

// Compares the exact dynamic type, so an oKeywordParameter is not positional although it derives
// from oParameter.
bool isPositional(const oParameter& p) { return typeid(p) == typeid(oParameter); }

// True when convert consumes the whole (non-empty) value.
template <typename Convert>
bool convertsWhole(const std::string& value, Convert convert) {
  // An empty value has to be turned away here: the conversion would leave end at the start of the
  // text, which is also its end, and the comparison below would give true.
  if (value.empty()) return false;
  char* end = nullptr;
  // Only the place where the conversion stops counts, its result is dropped: "12x" stops at the x
  // and fails, while a number too large for the type still reads to its end and passes.
  convert(value.c_str(), &end);
  return end == value.c_str() + value.size();
}

}  // namespace

// ---- oParameter -----------------------------------------------------------

oParameter::oParameter(std::string_view value, int position)
    : value(value), position(position) {}

const std::string& oParameter::setValue(std::string_view newValue) {
  value = newValue;
  return value;
}

// Changes the number only. A list that holds this parameter is not sorted again, and its lookups
// by index go by place in the list.
void oParameter::setPosition(int newPosition) { position = newPosition; }

bool oParameter::isInteger() const {
  return convertsWhole(value, [](const char* s, char** end) { return std::strtol(s, end, 10); });
}

bool oParameter::isReal() const {
  return convertsWhole(value, [](const char* s, char** end) { return std::strtod(s, end); });
}

const int& oParameter::getPosition() const { return position; }

const std::string& oParameter::getValue() const { return value; }

void oParameter::print(std::ostream& out) const {
  out << "The Value is    >" << value << "<" << foundation::endLine;
  out << "The Position is >" << position << "<" << foundation::endLine;
}

// ---- oKeywordParameter ------------------------------------------------------

oKeywordParameter::oKeywordParameter(std::string_view token, int position)
    : oParameter(token, position) {
  // The base has stored the whole token as the value; each branch below replaces it with the part
  // that belongs there.
  const std::string copy = foundation::strip(token);
  const auto equals = copy.find('=');
  // Tested before the equals sign, so a switch keeps just its one letter as keyword: "-i=x" gives
  // "-I" with the value "=x". A lone "-" goes on to the next branch and becomes the keyword "-".
  if (copy.size() > 1 && copy[0] == '-') {
    keyword = foundation::toUpper(std::string_view(copy).substr(0, 2));
    value = copy.substr(2);
  } else if (equals == std::string::npos) {
    keyword = foundation::toUpper(copy);
    value.clear();
  } else {
    // Splits at the first equals sign, so the value may hold others: "/copy=a=b" gives "/COPY" and
    // "a=b". The case of the value is kept.
    keyword = foundation::toUpper(std::string_view(copy).substr(0, equals));
    value = copy.substr(equals + 1);
  }
}

void oKeywordParameter::print(std::ostream& out) const {
  oParameter::print(out);
  out << "The Keyword is  >" << keyword << "<" << foundation::endLine;
}

bool operator==(const oParameter& a, const oParameter& b) {
  return a.getValue() == b.getValue() && a.getPosition() == b.getPosition();
}

bool operator<(const oParameter& a, const oParameter& b) {
  const bool aPositional = isPositional(a);
  if (aPositional == isPositional(b)) return a.getPosition() < b.getPosition();
  return aPositional;
}

std::ostream& operator<<(std::ostream& out, const oParameter& p) {
  // print is virtual, so a keyword parameter seen through the base type also shows its keyword.
  p.print(out);
  return out;
}

// ---- oParser ----------------------------------------------------------------

oParser::oParser(std::string_view text, std::string_view separators)
    : text(text), length(text.size()), separators(separators) {
  skipSeparators();
}

bool oParser::hasMore() const { return current < length; }

std::string oParser::getNext() {
  const std::size_t start = current;
  std::size_t i = 0;
  std::string token;
  // text[length] is the terminator, so looking one past the last is safe.
  if (text[current] == kQuote) {
    // Counts the opening quote, so the search for the closing one starts behind it.
    i = 1;
    while (current + i < length && text[current + i] != kQuote) ++i;
    if (text[current + i] != kQuote)
      throw foundation::oxException("oParser::getNext()", "No Ending Apostrophe Found", kModule);
    ++i;
    // Here i spans both quotes: for "ab" in quotes it is 4, and the 2 characters after the opening
    // quote are taken. Two quotes side by side give an empty token.
    token = text.substr(start + 1, i - 2);
  } else {
    while (current + i < length && !isSeparator(text[current + i])) ++i;
    if (i == 0)
      throw foundation::oxException("oParser::getNext()", "Parsed Beyond End Of String",
                                    kModule);
    token = text.substr(start, i);
  }
  current += i;
  // Leaves current at the start of a token or at the end of the text, as the constructor does;
  // hasMore relies on this, or trailing blanks would look like one more token.
  skipSeparators();
  return token;
}

bool oParser::isSeparator(char c) const { return separators.find(c) != std::string::npos; }

void oParser::skipSeparators() {
  while (current < length && isSeparator(text[current])) ++current;
}

// ---- oParameterList -----------------------------------------------------------

oParameterList::oParameterList(const char* const* argv) {
  std::vector<std::string_view> args;
  for (; argv != nullptr && *argv != nullptr; ++argv) args.emplace_back(*argv);
  build(args);
}

oParameterList::oParameterList(const std::vector<std::string>& args) {
  build(std::vector<std::string_view>(args.begin(), args.end()));
}

// Each entry goes into the command line in double quotes and followed by a
// blank, unless it already begins or ends with a quote (ignoring blanks
// around it); then it goes in as it stands.
void oParameterList::build(const std::vector<std::string_view>& args) {
  std::string commandLine;
  for (const std::string_view entry : args) {
    const std::string copy = foundation::strip(entry);
    // An entry of blanks only has no first character: an index error.
    if (foundation::charAt(copy, 0) == kQuote || copy.back() == kQuote) {
      // A fully quoted entry needs no blank after it, since its closing quote already ends the
      // token.
      commandLine += entry;
    } else {
      // The quotes keep an argument with blanks in it together as one token.
      commandLine += kQuote;
      commandLine += entry;
      commandLine += kQuote;
      commandLine += ' ';
    }
  }
  parse(commandLine);
  // Tokens arrive in the order of their positions, so each kind is already
  // in list order: appending both in turn is the order that inserting each
  // one by one would give, without a search per parameter.
  parameters.setMaxSize(static_cast<int>(positionalsRead.size() + keywordsRead.size()));
  for (auto* kind : {&positionalsRead, &keywordsRead}) {
    // The list takes over the raw pointer here. Until then the unique_ptr owns the parameter, so
    // an error raised while parsing leaks nothing.
    for (auto& p : *kind) parameters.PtrArray<oParameter*>::insert(p.release());
    kind->clear();
  }
}

// Returns the number of tokens, which can be less than the number of parameters: "-irf" is one
// token but three parameters.
int oParameterList::parse(std::string_view text) {
  oParser parser(text, kSeparators);
  int tokens = 0;
  while (parser.hasMore()) {
    ++tokens;
    addParameter(parser.getNext(), 0);
  }
  return tokens;
}

void oParameterList::addParameter(std::string_view token, int position) {
  if (position == 0) position = nextPosition;
  ++nextPosition;
  const auto add = [this](std::unique_ptr<oParameter> p) {
    (isPositional(*p) ? positionalsRead : keywordsRead).push_back(std::move(p));
  };

  // An empty token has no first character: an index error.
  const bool isKeyword = token.find('=') != std::string_view::npos ||
                         foundation::charAt(token, 0) == '/' || token[0] == '&';
  // Comes before the switch cases, so a dash token with an equals sign is kept whole and not split
  // into letters.
  if (isKeyword) {
    add(std::make_unique<oKeywordParameter>(token, position));
  } else if (token[0] == '-' && token.size() > 2) {
    // -irf: one switch per letter, at consecutive positions.
    for (std::size_t k = 1; k < token.size(); ++k) {
      // The token's first position was counted above; each further letter takes one more. "-irf"
      // at position 3 gives -i 3, -r 4 and -f 5, and the next token gets 6.
      if (k > 1) ++nextPosition;
      const std::string single{'-', token[k]};
      add(std::make_unique<oKeywordParameter>(single, position + static_cast<int>(k) - 1));
    }
  } else if (token[0] == '-') {
    add(std::make_unique<oKeywordParameter>(token, position));
  } else {
    add(std::make_unique<oParameter>(token, position));
  }
}

int oParameterList::countNonKeywordParameters() const {
  // Stopping at the first keyword parameter is enough because build puts all positional ones in
  // front.
  int n = 0;
  while (n < parameters.getCount() && isPositional(*parameters[n])) ++n;
  return n;
}

oParameter* oParameterList::getNonKeywordParameter(int n) const {
  // The bound is the whole list: with two positional parameters and one keyword, n = 2 reaches the
  // plain-text throw below and n = 3 raises here. A caller has to catch both kinds.
  if (n < 0 || n >= parameters.getCount())
    throw foundation::oxException("oParameterList::getNonKeywordParameter", "Didnt find the parm",
                                  kModule);
  oParameter* p = parameters[n];
  if (!isPositional(*p)) throw "Didnt find the positional parm";
  return p;
}

bool oParameterList::contains(std::string_view keyword) const {
  // The leading character is part of a stored keyword, so a caller asks for "-i" or "/copy", not
  // for "i" or "copy".
  const std::string wanted = foundation::toUpper(keyword);
  for (int i = 0; i < parameters.getCount(); ++i) {
    const auto* k = dynamic_cast<const oKeywordParameter*>(parameters[i]);
    if (k != nullptr && k->getKeyword() == wanted) return true;
  }
  return false;
}

oKeywordParameter* oParameterList::find(std::string_view keyword) const {
  const std::string wanted = foundation::toUpper(keyword);
  // The list is ordered by position and not by keyword, so it is searched from the front; of two
  // equal keywords the one given earlier on the command line is found.
  for (int i = 0; i < parameters.getCount(); ++i) {
    auto* k = dynamic_cast<oKeywordParameter*>(parameters[i]);
    if (k != nullptr && k->getKeyword() == wanted) return k;
  }
  throw foundation::oxException("oParameterList::find()", "No Match Found", kModule);
}

}  // namespace parmlist
