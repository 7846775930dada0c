// What a directory of a walk holds, for the layer's own files. Included
// only by platform/ and its tests.
#pragma once

#include "platform/internal.h"
#include "platform/snapshot.h"
#include "platform/walk.h"

namespace platform {

struct WalkDirectory::State {
  Snapshot snapshot;
};

}  // namespace platform
