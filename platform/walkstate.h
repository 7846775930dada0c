// What a directory of a walk holds, for the layer's own files. Included
// only by platform/ and its tests.
#pragma once

#include "platform/internal.h"
#include "platform/snapshot.h"
#include "platform/walk.h"

namespace platform {

struct WalkDirectory::State {
  ~State();
  // Keeps fd open where open has room for one more.
  void keepOpen(UniqueFd fd, OpenDirectories& open);

  Snapshot snapshot;
  UniqueFd handle;                    // invalid where it was not kept open
  OpenDirectories* keeper = nullptr;  // where handle's room goes back to
};

}  // namespace platform
