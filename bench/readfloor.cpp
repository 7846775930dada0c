// The read floor: opens and reads every regular file below a directory once
// with a 64 KiB buffer, single-threaded, and does nothing else. A search of
// the same tree cannot be faster than this.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

char buffer[65536];
unsigned long long bytes = 0;
unsigned long files = 0;

void readTree(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      readTree(path);
    } else if (S_ISREG(st.st_mode)) {
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0) continue;
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes += static_cast<unsigned long long>(n);
      close(fd);
      ++files;
    }
  }
  closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
  readTree(argc > 1 ? argv[1] : ".");
  std::printf("%lu files, %llu bytes\n", files, bytes);
  return 0;
}
