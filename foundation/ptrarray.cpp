// The pointer arrays' way out when memory runs out.
#include "foundation/ptrarray.h"

#include <iostream>

#include "platform/platform.h"

namespace foundation {

void allocationFailed(const char* context) {
  std::cout << "Allocation Failed: " << context << '\n' << std::flush;
  platform::abnormalTermination();
}

}  // namespace foundation
