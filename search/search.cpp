// Program entry and options.
#include "search/search.h"

namespace search {

int run(int, char**) { return 2; }

}  // namespace search
