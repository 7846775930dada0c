// The vector paths side by side: the finder and the line counting of the
// search on every path this processor has, and the text-mode scan and the
// check of complete names on every width it has, over the files below a
// directory held in memory (so that only the loops are timed).
//
//   vesk_paths <directory>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "search/finder.h"
#include "search/lines.h"
#include "vectors/vectors.h"

namespace {

using search::VectorPath;

const char* name(VectorPath path) { return vectors::loops(path).name; }

// The best of nine runs, in milliseconds.
double best(const std::function<void()>& run) {
  double fastest = 1e300;
  for (int i = 0; i < 9; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    fastest = std::min(
        fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  return fastest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vesk_paths <directory>\n");
    return 2;
  }
  std::vector<std::string> files;
  std::vector<std::string> names;  // complete DOS names of the files, as far as they fit
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string dosName = "D:\\" + entry.path().lexically_relative(argv[1]).string();
    for (char& c : dosName) {
      if (c == '/') c = '\\';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (dosName.size() <= 79) names.push_back(dosName);
  }

  std::printf("%-36s", "vector paths, best of 9, ms");
  for (const VectorPath path : search::vectorPaths()) std::printf(" %8s", name(path));
  std::printf("\n%-36s", "lines counted (runs of 2,000 bytes)");
  for (const VectorPath path : search::vectorPaths()) {
    std::printf(" %8.1f", best([&] {
                  for (const std::string& file : files) {
                    std::int32_t lines = 0;
                    // Up to a line start at a time, as between the matches of a search.
                    for (std::size_t from = 0; from < file.size();) {
                      const std::size_t lf = file.find('\n', from + 2000);
                      const std::size_t to = lf == std::string::npos ? file.size() : lf + 1;
                      static_cast<void>(search::skipLines(file, from, to, lines, path));
                      from = to;
                    }
                  }
                }));
  }
  static const struct {
    const char* text;
    bool anyCase;
  } kTexts[] = {{"include", false}, {"TEMPLATE", true}, {"BOOST_ASIO_HAS_IOCP", false}};
  for (const auto& t : kTexts) {
    std::printf("\n%-36s",
                (std::string("every ") + t.text + (t.anyCase ? " (-i)" : "") + " found").c_str());
    for (const VectorPath path : search::vectorPaths()) {
      const search::Finder finder(t.text, t.anyCase, path);
      std::printf(" %8.1f", best([&] {
                    for (const std::string& file : files) {
                      for (std::string_view rest = file;;) {
                        const std::size_t at = finder.find(rest);
                        if (at == search::kNotFound) break;
                        rest.remove_prefix(at + 1);
                      }
                    }
                  }));
    }
  }
  // The loops of each width alone, where a path may take a narrower one's.
  // Text mode takes a part of at most 16 KiB right after the read copied
  // it: each part of the files here is copied, then scanned ten times.
  std::printf("\n%-36s", "text mode, 16 KiB parts, 10 times");
  constexpr std::size_t kPart = 16 * 1024;
  alignas(64) static char part[kPart];
  for (const VectorPath path : search::vectorPaths()) {
    const vectors::Loops& loops = vectors::widthLoops(path);
    std::printf(" %8.1f", best([&] {
                  for (const std::string& file : files) {
                    for (std::size_t at = 0; at < file.size(); at += kPart) {
                      const std::size_t size = std::min(kPart, file.size() - at);
                      std::memcpy(part, file.data() + at, size);
                      const char* const stop = part + size;
                      for (int k = 0; k < 10; ++k) {
                        for (const char* from = part; from < stop; ++from) {
                          from = loops.findEither(from, stop, '\r', '\x1A');
                          if (from == stop) break;
                        }
                      }
                    }
                  }
                }));
  }
  std::printf("\n%-36s", "complete names, 100 times");
  for (const VectorPath path : search::vectorPaths()) {
    const vectors::Loops& loops = vectors::widthLoops(path);
    std::printf(" %8.1f", best([&] {
                  std::size_t complete = 0;
                  for (int k = 0; k < 100; ++k) {
                    for (const std::string& dosName : names) {
                      std::size_t from = 3;
                      complete += loops.completeName(dosName.data(), from, dosName.size()) ? 1 : 0;
                    }
                  }
                  asm volatile("" : : "r"(complete));
                }));
  }
  std::printf("\n");
}
