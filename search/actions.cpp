// The actions on a matching file: copy, edit and command.
#include "search/internal.h"

namespace search {

void runActions(const ActionInputs&) {}

}  // namespace search
