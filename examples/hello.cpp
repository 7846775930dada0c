// A small file to search.
#include <iostream>

int main() {
  std::cout << "hello" << std::endl;
  return 0;
}
