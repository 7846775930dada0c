// A session of the host layer made anew for a test, as a run starting now
// would make it.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace support {

// Ends the session made last here and makes a new one: DOSDRIVES, the
// start directory and the time zone are read again, and nothing read
// before is kept.
inline void freshSession() {
  static std::optional<platform::Session> session;
  session.reset();
  session.emplace();
}

}  // namespace support
