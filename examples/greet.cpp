#include <string>

// Builds a greeting.
std::string greet(const std::string& name) { return "hello, " + name; }
