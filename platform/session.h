// The state of a session, for the layer's own files. Included only by
// platform/ and its tests.
#pragma once

#include <memory>

#include "platform/cache.h"
#include "platform/drives.h"

namespace platform {

struct SessionState {
  // Made at the first use: DOSDRIVES and the start directory are read then.
  std::unique_ptr<DriveTable> drives;
  ListingCache cache;
  LastDirectory last;
};

// The state of the session alive, or of the one the layer makes for
// callers that made none.
[[nodiscard]] SessionState& session();

}  // namespace platform
