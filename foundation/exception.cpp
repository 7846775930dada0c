// Exception reporting.
#include "foundation/exception.h"

#include <ostream>

namespace foundation {

// The default for raisedAt is evaluated where the constructor is called, so the line is that of
// the raise.
oxException::oxException(std::string_view where, std::string_view why, std::string_view module,
                         std::source_location raisedAt)
    : oxException(where, why, module, raisedAt, "oxException") {}

// The three texts are copied, but className is kept as a bare pointer and must outlive the
// exception, as a string literal does.
oxException::oxException(std::string_view where, std::string_view why, std::string_view module,
                         std::source_location raisedAt, const char* className)
    : where_(where),
      why_(why),
      module_(module),
      line_(static_cast<unsigned>(raisedAt.line())),
      className_(className) {}

const std::string& oxException::getWhere() const { return where_; }

const std::string& oxException::getWhy() const { return why_; }

void oxException::report(std::ostream& out) const {
  out << '\n' << std::endl;
  out << "----- An Exception has occurred! ----- "  // trailing blank intended
      << "\n\n";
  // Where and why come through the virtual getters, so a derived class can change them without
  // overriding report.
  out << "Where     : " << getWhere() << '\n';
  out << "Why       : " << getWhy() << '\n' << std::endl;
  out << "File Name : " << module_ << '\n';
  out << "Line No   : " << line_ << '\n';
  out << "Exception : " << className_ << '\n' << std::endl;
}

// raisedAt is handed on explicitly; left to the base's default, it would give the line of this
// constructor.
oxNotImplemented::oxNotImplemented(std::string_view where, std::string_view module,
                                   std::source_location raisedAt)
    : oxException(where, "Code Has Not Been Implemented in CPP File", module, raisedAt,
                  "oxNotImplemented") {}

// Since report is virtual, a derived object printed through a base reference still writes its own
// report.
std::ostream& operator<<(std::ostream& out, const oxException& e) {
  e.report(out);
  return out;
}

}  // namespace foundation
