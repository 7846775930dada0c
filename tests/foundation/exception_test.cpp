/*
 * Checks the text an exception prints, with its layout, source position and type name, through
 * both operator<< and report().
 */
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace foundation;

TEST(Exception, ReportHasItsFixedLayout) {
  // The report carries the line on which the object is constructed, so the construction must stay
  // on the line right after this one.
  const int line = __LINE__ + 1;
  const oxException e("oPCFATEntryList::getItem()", "Pointing before first entry", "PCFILE");
  std::ostringstream out;
  out << e;
  EXPECT_EQ(out.str(),
            "\n\n----- An Exception has occurred! ----- \n\n"
            "Where     : oPCFATEntryList::getItem()\n"
            "Why       : Pointing before first entry\n\n"
            "File Name : PCFILE\n"
            "Line No   : " + std::to_string(line) + "\n"
            "Exception : oxException\n\n");
  std::ostringstream twice;
  twice << e << e;
  EXPECT_EQ(twice.str(), out.str() + out.str());
}

TEST(Exception, EmptyTextsAndNotImplemented) {
  const oxException empty("", "", "PARMLIST");
  std::ostringstream out;
  empty.report(out);
  EXPECT_NE(out.str().find("Where     : \nWhy       : \n\n"), std::string::npos) << out.str();

  try {
    throw oxNotImplemented("oThing::go()", "PCFILE");
  } catch (const oxException& e) {
    std::ostringstream r;
    // Called through a base reference, the report still names the type that was thrown.
    e.report(r);
    EXPECT_EQ(e.getWhy(), "Code Has Not Been Implemented in CPP File");
    EXPECT_NE(r.str().find("Exception : oxNotImplemented\n"), std::string::npos) << r.str();
  }
}
