// The program entry: everything else lives in the search library so that
// tests can link it.
#include "platform/platform.h"
#include "search/search.h"

int main(int argc, char** argv) {
  platform::startUp();
  return search::run(argc, argv);
}
