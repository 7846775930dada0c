// The program entry: everything else lives in the search library so that
// tests can link it.
#include "search/search.h"

int main(int argc, char** argv) { return search::run(argc, argv); }
