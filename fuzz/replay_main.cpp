// Replays fuzz inputs through a target's LLVMFuzzerTestOneInput without
// libFuzzer, so that ordinary sanitizer builds can run the kept corpora.
// Each argument is one input file.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << argv[i] << "\n";
      return 1;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    ++replayed;
  }
  std::cout << "replayed " << replayed << " inputs\n";
  // An empty corpus replays nothing and proves nothing.
  return replayed > 0 ? 0 : 1;
}
