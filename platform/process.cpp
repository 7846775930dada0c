// Environment, abnormal termination and the program's own name.
#include "platform/platform.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace platform {

std::string getenv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

void abnormalTermination() {
  std::cout.flush();
  std::cerr << "Abnormal program termination" << std::endl;
  ::_exit(3);
}

std::string programName(const char* argv0) { return argv0 ? argv0 : ""; }

}  // namespace platform
