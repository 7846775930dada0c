// The exception that the program's own classes raise, with its fixed report.
#pragma once

#include <iosfwd>
#include <source_location>
#include <string>
#include <string_view>

namespace foundation {

// Where (class::operation()), why, and the module and line of the raise.
// Raised by value, caught by reference; only main catches it.
class oxException {
 public:
  oxException(std::string_view where, std::string_view why, std::string_view module,
              std::source_location raisedAt = std::source_location::current());
  virtual ~oxException() = default;

  [[nodiscard]] virtual const std::string& getWhere() const;
  [[nodiscard]] virtual const std::string& getWhy() const;
  // Writes the multi-line report; the object is not changed.
  virtual void report(std::ostream& out) const;

  [[nodiscard]] const std::string& getModule() const { return module_; }
  [[nodiscard]] unsigned getLine() const { return line_; }

 protected:
  oxException(std::string_view where, std::string_view why, std::string_view module,
              std::source_location raisedAt, const char* className);

 private:
  std::string where_;
  std::string why_;
  std::string module_;
  unsigned line_;
  const char* className_;
};

// For an operation that has no body yet.
class oxNotImplemented : public oxException {
 public:
  oxNotImplemented(std::string_view where, std::string_view module,
                   std::source_location raisedAt = std::source_location::current());
};

std::ostream& operator<<(std::ostream& out, const oxException& e);

}  // namespace foundation
