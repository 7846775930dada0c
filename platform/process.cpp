// Environment, error texts and the abnormal end of the program.
#include "platform/platform.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/internal.h"

namespace platform {

// Thin wrappers over the C library and the kernel, in which an unset variable reads as an empty
// string and a failed processor query as 1.
std::string getenv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

// Counts the processors this process may run on: pinned to 2 of 8, it gives 2.
int processorCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return std::max(CPU_COUNT(&allowed), 1);
}

// Ownership of fd passes here; a negative value leaves nothing held.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string errorText(int error) { return std::strerror(error); }

// _exit runs no destructors or atexit handlers, so output and terminal are settled first.
void abnormalTermination() {
  std::cout.flush();
  restoreTerminal();
  std::cerr << "Abnormal program termination" << std::endl;
  ::_exit(3);
}

}  // namespace platform
