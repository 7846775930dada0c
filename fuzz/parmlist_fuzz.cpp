// Fuzz target for the command-line parameters: any argument vector builds a
// list or raises one of the errors the list may raise, and a built list
// answers every lookup soundly.
//
// Input: the arguments separated by NUL bytes; the first is the program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/exception.h"
#include "parmlist/parmlist.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

bool isPositional(const parmlist::oParameter& p) { return typeid(p) == typeid(parmlist::oParameter); }

void checkList(const parmlist::oParameterList& list) {
  const int count = list.getCount();
  const int positional = list.countNonKeywordParameters();
  check(positional >= 0 && positional <= count, "positional count within the list");
  std::ostringstream dump;
  for (int i = 0; i < count; ++i) {
    const parmlist::oParameter* p = list.at(i);
    check(p != nullptr, "no null parameter");
    check(isPositional(*p) == (i < positional), "positional parameters first");
    if (i > 0 && isPositional(*list.at(i - 1)) == isPositional(*p))
      check(list.at(i - 1)->getPosition() <= p->getPosition(), "each kind in order of position");
    (void)p->isInteger();
    (void)p->isReal();
    dump << *p;
    if (i < positional) {
      check(list.getNonKeywordParameter(i) == p, "positional lookup");
      continue;
    }
    const auto* k = dynamic_cast<const parmlist::oKeywordParameter*>(p);
    check(k != nullptr, "a keyword parameter");
    check(list.contains(k->getKeyword()), "contains its own keyword");
    const parmlist::oKeywordParameter* found = list.find(k->getKeyword());
    check(found != nullptr && found->getKeyword() == k->getKeyword(), "finds its own keyword");
    check(foundation::toUpper(k->getKeyword()) == k->getKeyword(), "keyword in upper case");
  }
  // Past the end of the positional ones: a raise or the plain-text throw.
  for (const int n : {-1, positional, count}) {
    bool raised = false;
    try {
      (void)list.getNonKeywordParameter(n);
    } catch (const foundation::oxException&) {
      raised = true;
    } catch (const char*) {
      raised = true;
    }
    check(raised, "lookup outside the positional parameters raises");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  try {
    const parmlist::oParameterList list(args);
    checkList(list);
  } catch (const foundation::oxException&) {
  } catch (const char*) {
  } catch (const foundation::StringIndexError&) {
  }
  return 0;
}
