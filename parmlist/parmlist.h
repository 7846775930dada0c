// Command-line parameters: the argument vector joined into one text, split
// into tokens and classified as positional parameters, switches (-i) and
// keywords (/COPY=dir), with the lookups the program asks of them.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ptrarray.h"

namespace parmlist {

// A positional parameter: a plain word and its 0-based position on the
// command line (the program path is 0).
class oParameter {
 public:
  oParameter(std::string_view value, int position);
  virtual ~oParameter() = default;

  virtual const std::string& setValue(std::string_view newValue);
  virtual void setPosition(int newPosition);
  // The whole value reads as a base-10 long / as a floating-point number.
  [[nodiscard]] virtual bool isInteger() const;
  [[nodiscard]] virtual bool isReal() const;
  [[nodiscard]] virtual const int& getPosition() const;
  [[nodiscard]] virtual const std::string& getValue() const;
  // A debug dump of the value and the position.
  virtual void print(std::ostream& out) const;

 protected:
  std::string value;
  int position;
};

// A switch (-I) or keyword (/COPY) with its value, the text after "=".
// The keyword is kept in upper case.
class oKeywordParameter : public oParameter {
 public:
  oKeywordParameter(std::string_view token, int position);
  ~oKeywordParameter() override = default;

  void print(std::ostream& out) const override;

  [[nodiscard]] const std::string& getKeyword() const { return keyword; }

 private:
  std::string keyword;
};

// Equal: same value and same position.
[[nodiscard]] bool operator==(const oParameter& a, const oParameter& b);
// Positional parameters before keyword parameters, each kind by position.
[[nodiscard]] bool operator<(const oParameter& a, const oParameter& b);
// Calls print.
std::ostream& operator<<(std::ostream& out, const oParameter& p);

// Splits a text into tokens at separators; a token in double quotes may
// hold separators (the quotes are not part of it).
class oParser {
 public:
  oParser(std::string_view text, std::string_view separators);
  virtual ~oParser() = default;

  [[nodiscard]] bool hasMore() const;
  // The next token; raises when a quote is not closed or no token is left.
  [[nodiscard]] std::string getNext();

 private:
  [[nodiscard]] bool isSeparator(char c) const;
  void skipSeparators();

  std::string text;
  std::size_t length;
  std::string separators;
  std::size_t current = 0;
};

// All the parameters of a command line, positional ones first, in order.
// Built completely on construction; owns its parameters.
class oParameterList {
 public:
  // argv: NUL-terminated texts ended by a null entry; entry 0 is the program.
  explicit oParameterList(const char* const* argv);
  // The same from a vector of texts (entry 0 the program).
  explicit oParameterList(const std::vector<std::string>& args);
  virtual ~oParameterList() = default;
  oParameterList(const oParameterList&) = delete;
  oParameterList& operator=(const oParameterList&) = delete;

  // Positional parameters at the front, the program path included.
  [[nodiscard]] int countNonKeywordParameters() const;
  // Positional parameter n (0 is the program path). Raises when n is outside
  // the list, throws the plain text "Didnt find the positional parm" when it
  // names a keyword parameter.
  [[nodiscard]] oParameter* getNonKeywordParameter(int n) const;
  // Whether a switch or keyword is present (any case).
  [[nodiscard]] bool contains(std::string_view keyword) const;
  // The first such keyword parameter; raises when there is none.
  [[nodiscard]] oKeywordParameter* find(std::string_view keyword) const;

  [[nodiscard]] int getCount() const { return parameters.getCount(); }
  [[nodiscard]] oParameter* at(int i) const { return parameters.at(i); }

 private:
  void build(const std::vector<std::string_view>& args);
  int parse(std::string_view text);
  // position 0 stands for the next position.
  void addParameter(std::string_view token, int position);

  foundation::SortedPtrArray<oParameter*> parameters;
  int nextPosition = 0;
  // The parameters made while the command line is read, each kind in the
  // order of its positions: they join the list at the end, in one pass.
  std::vector<std::unique_ptr<oParameter>> positionalsRead, keywordsRead;
};

}  // namespace parmlist
