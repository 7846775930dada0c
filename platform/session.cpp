// The session a run makes, and the one the layer makes for callers that
// made none.
#include <time.h>

#include "platform/platform.h"
#include "platform/session.h"

namespace platform {

namespace {

// The session alive: the one made last of those not yet ended.
Session* active = nullptr;

}  // namespace

Session::Session() : previous_(active), state_(std::make_unique<SessionState>()) {
  // The time zone is read again: a session starts as a run would now.
  ::tzset();
  active = this;
}

Session::~Session() { active = previous_; }

SessionState& Session::state() { return *state_; }

SessionState& session() {
  if (active) return active->state();
  static Session standing;
  return standing.state();
}

}  // namespace platform
