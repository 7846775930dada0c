// Test support: temporary trees and a runner for the built binary.
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace support {

namespace {

// The directory at an absolute path of any length, opened one component at
// a time; with create, missing ones are made on the way. -1 on failure.
int openDirectory(const std::string& path, bool create) {
  int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t pos = 1;
  while (dir >= 0 && pos < path.size()) {
    auto end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty()) continue;
    if (create) ::mkdirat(dir, name.c_str(), 0755);
    const int next = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  return dir;
}

bool tooLong(const std::string& path) { return path.size() >= PATH_MAX; }

// The directory that holds an existing path and the name in it, for the
// calls that take a directory: the working directory and the whole path
// where the host takes it in one call.
class Parent {
 public:
  explicit Parent(const std::string& path) : path_(path) {
    if (!tooLong(path)) return;
    const auto cut = path.rfind('/');
    fd_ = openDirectory(path.substr(0, cut), false);
    name_ = cut + 1;
  }
  ~Parent() {
    if (fd_ >= 0) ::close(fd_);
  }
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;
  [[nodiscard]] bool valid() const { return fd_ != -1; }
  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] const char* name() const { return path_.c_str() + name_; }

 private:
  const std::string& path_;
  int fd_ = AT_FDCWD;
  std::size_t name_ = 0;
};

// Makes the directories above path, however many and however long.
void makeParents(const std::string& path) {
  const int fd = openDirectory(path.substr(0, path.rfind('/')), true);
  if (fd < 0) throw std::runtime_error("cannot make the directories of " + path);
  ::close(fd);
}

}  // namespace

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "vesk-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  // Readable and searchable by the unprivileged user of asNobody runs.
  ::chmod(root_.c_str(), 0755);
}

TempTree::~TempTree() {
  std::error_code ec;
  // Restore permissions that a test took away, so that removal works.
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(root_, ec);
}

std::string TempTree::path(std::string_view rel) const {
  return rel.empty() ? root_ : root_ + "/" + std::string(rel);
}

void TempTree::file(std::string_view rel, std::string_view content) const {
  const auto p = path(rel);
  if (tooLong(p)) {
    const auto cut = p.rfind('/');
    const int dir = openDirectory(p.substr(0, cut), true);
    const int fd = dir < 0 ? -1 : ::openat(dir, p.c_str() + cut + 1, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (fd >= 0) ::close(fd);
    if (dir >= 0) ::close(dir);
    if (!written) throw std::runtime_error("cannot write " + p);
    return;
  }
  makeParents(p);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + p);
}

void TempTree::dir(std::string_view rel) const {
  const auto p = path(rel);
  const int fd = openDirectory(p, true);
  if (fd < 0) throw std::runtime_error("cannot make " + p);
  ::close(fd);
}

void TempTree::fifo(std::string_view rel) const {
  const auto p = path(rel);
  makeParents(p);
  if (::mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + p);
}

void TempTree::socket(std::string_view rel) const {
  const auto p = path(rel);
  makeParents(p);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (p.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + p);
  std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  if (!bound) throw std::runtime_error("socket failed: " + p);
}

void TempTree::symlink(std::string_view rel, std::string_view target) const {
  const auto p = path(rel);
  makeParents(p);
  const Parent parent(p);
  if (!parent.valid() || ::symlinkat(std::string(target).c_str(), parent.fd(), parent.name()) != 0)
    throw std::runtime_error("symlink failed: " + p);
}

void TempTree::mtime(std::string_view rel, std::time_t when) const {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  const auto p = path(rel);
  const Parent parent(p);
  if (!parent.valid() || ::utimensat(parent.fd(), parent.name(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat failed");
}

void TempTree::mode(std::string_view rel, unsigned mode) const {
  if (::chmod(path(rel).c_str(), mode) != 0) throw std::runtime_error("chmod failed");
}

unsigned TempTree::modeOf(std::string_view rel) const {
  const auto p = path(rel);
  const Parent parent(p);
  struct stat st {};
  if (!parent.valid() || ::fstatat(parent.fd(), parent.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("stat failed: " + p);
  return st.st_mode & 07777;
}

std::string TempTree::read(std::string_view rel) const {
  const auto p = path(rel);
  const Parent parent(p);
  const int fd = parent.valid() ? ::openat(parent.fd(), parent.name(), O_RDONLY | O_CLOEXEC) : -1;
  std::string content;
  char block[64 * 1024];
  for (ssize_t got; fd >= 0 && (got = ::read(fd, block, sizeof block)) > 0;)
    content.append(block, static_cast<std::size_t>(got));
  if (fd >= 0) ::close(fd);
  return content;
}

bool TempTree::exists(std::string_view rel) const {
  const auto p = path(rel);
  const Parent parent(p);
  struct stat st {};
  return parent.valid() && ::fstatat(parent.fd(), parent.name(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string TempTree::listing() const {
  std::string text;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    text += "  " + fs::relative(it->path(), root_, ec).string();
    if (it->is_symlink(ec)) text += " -> " + fs::read_symlink(it->path(), ec).string();
    else if (it->is_directory(ec)) text += "/";
    else if (it->is_regular_file(ec)) text += " (" + std::to_string(it->file_size(ec)) + ")";
    text += "\n";
  }
  return text;
}

std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

namespace {

std::vector<std::string> buildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TZ=UTC", "LC_ALL=C"};
  // The number of search threads the test run was given reaches every run,
  // so that the whole suite can run one file at a time and in parallel.
  if (const char* threads = std::getenv("VESK_THREADS")) env.push_back(std::string("VESK_THREADS=") + threads);
  for (const auto& e : extra) {
    const auto eq = e.find('=');
    const std::string key = e.substr(0, eq);
    std::erase_if(env, [&](const std::string& v) { return v.compare(0, key.size() + 1, key + "=") == 0; });
    if (eq != std::string::npos) env.push_back(e);
  }
  return env;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A copy of the program that the unprivileged user can reach: the build
// tree may lie below a directory closed to others (a private temporary
// folder, a home). Made at the first such run, removed with the process.
class NobodyCopy {
 public:
  ~NobodyCopy() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  const std::string& of(const std::string& binary) {
    if (binary_ != binary) {
      if (dir_.empty()) {
        std::string pattern = (fs::temp_directory_path() / "vesk-program-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        ::chmod(dir_.c_str(), 0755);
      }
      copy_ = dir_ + "/" + fs::path(binary).filename().string();
      fs::copy_file(binary, copy_, fs::copy_options::overwrite_existing);
      ::chmod(copy_.c_str(), 0755);
      binary_ = binary;
    }
    return copy_;
  }

 private:
  std::string dir_, binary_, copy_;
};

// The argument vector and environment of a run, kept alive until exec.
struct Launch {
  std::string program;   // what is executed: the binary, or its copy for nobody
  std::vector<std::string> argvText;
  std::vector<std::string> envText;
  std::vector<char*> argv, envp;
  bool wrapped = false;  // argv starts with the wrapper's command
  uid_t nobodyUid = 65534;
  gid_t nobodyGid = 65534;
};

void prepare(const std::string& given, const RunOptions& options, Launch& launch) {
  static NobodyCopy nobodyCopy;
  launch.program = options.asNobody || options.processLimit > 0 ? nobodyCopy.of(given) : given;
  const std::string& binary = launch.program;
  if (const char* wrapper = std::getenv("VESK_TEST_WRAPPER")) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) launch.argvText.push_back(word);
  }
  launch.wrapped = !launch.argvText.empty();
  launch.argvText.push_back(options.argv0.empty() || launch.wrapped ? binary : options.argv0);
  launch.argvText.insert(launch.argvText.end(), options.args.begin(), options.args.end());
  launch.envText = buildEnvironment(options.env);
  for (const auto& a : launch.argvText) launch.argv.push_back(const_cast<char*>(a.c_str()));
  launch.argv.push_back(nullptr);
  for (const auto& e : launch.envText) launch.envp.push_back(const_cast<char*>(e.c_str()));
  launch.envp.push_back(nullptr);
  if (const passwd* pw = ::getpwnam("nobody")) {
    launch.nobodyUid = pw->pw_uid;
    launch.nobodyGid = pw->pw_gid;
  }
}

// In the child: working directory, user, signals, then the program.
// Returns the exit status for a failure.
int start(const RunOptions& options, const Launch& launch) {
  if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) {
    // A path too long for one call: entered a component at a time.
    const int dir = tooLong(options.cwd) ? openDirectory(options.cwd, false) : -1;
    if (dir < 0 || ::fchdir(dir) != 0) return 126;
    ::close(dir);
  }
  const auto limit = [](int resource, unsigned long most) {
    const struct rlimit both {most, most};
    return most == 0 || ::setrlimit(resource, &both) == 0;
  };
  if (!limit(RLIMIT_NOFILE, options.descriptorLimit) || !limit(RLIMIT_NPROC, options.processLimit))
    return 126;
  if (options.asNobody && (::setgid(launch.nobodyGid) != 0 || ::setuid(launch.nobodyUid) != 0)) return 126;
  // A user of its own: no process but this one has the id of a process id
  // while that process lives.
  const auto own = static_cast<uid_t>(200000 + ::getpid());
  if (options.processLimit > 0 && !options.asNobody &&
      (::setgroups(0, nullptr) != 0 || ::setgid(own) != 0 || ::setuid(own) != 0))
    return 126;
  // As a shell at a terminal starts a program, whatever the test runner
  // inherited (a background job, for one, ignores SIGINT and SIGQUIT).
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGQUIT, SIG_DFL);
  ::signal(SIGPIPE, options.pipeSignalIgnored ? SIG_IGN : SIG_DFL);
  if (launch.wrapped) {
    ::execvpe(launch.argv[0], launch.argv.data(), launch.envp.data());
  } else {
    ::execve(launch.program.c_str(), launch.argv.data(), launch.envp.data());
  }
  return 127;
}

}  // namespace

int execute(const std::string& binary, const RunOptions& options) {
  Launch launch;
  prepare(binary, options, launch);
  return start(options, launch);
}

RunResult run(const std::string& binary, const RunOptions& options) {
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) throw std::runtime_error("pipe failed");
  Launch launch;
  prepare(binary, options, launch);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(options.mergeOutput ? out[1] : err[1], 2);
    if (!options.outputFile.empty()) {
      const int file = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ::dup2(file, 1);
      ::dup2(file, 2);
    }
    if (!options.outputTo.empty()) {
      const int file = ::open(options.outputTo.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      struct stat st {};
      if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode)) ::ftruncate(file, 0);
      ::dup2(file, 1);
    }
    if (options.closedOutput) ::close(1);
    if (options.outputToNull || options.errorToNull) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (options.outputToNull) ::dup2(null, 1);
      if (options.errorToNull) ::dup2(null, 2);
      ::close(null);
    }
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    ::_exit(start(options, launch));
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  setNonBlocking(in[1]);
  RunResult result;
  std::size_t written = 0;
  int inFd = in[1];
  if (options.input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  int outFd = out[0], errFd = err[0];
  char buffer[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.hangSeconds);
  // Until killed, the watched program is looked at every millisecond.
  bool watching = static_cast<bool>(options.killWhen);
  while (outFd >= 0 || errFd >= 0) {
    if (watching && options.killWhen(pid)) {
      ::kill(pid, options.killSignal);
      result.killed = true;
      watching = false;
    }
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    int wait = -1;
    if (options.hangSeconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(pid, SIGKILL);
        result.hung = true;
        break;
      }
      wait = static_cast<int>(left.count());
    }
    if (watching && (wait < 0 || wait > 1)) wait = 1;
    if (::poll(fds, n, wait) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        const auto w = ::write(inFd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || written == options.input.size()) {
          ::close(inFd);
          inFd = -1;
        }
        continue;
      }
      const auto r = ::read(fds[i].fd, buffer, sizeof buffer);
      if (r > 0) {
        (fds[i].fd == outFd ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
        if (fds[i].fd == outFd && options.outputLimit > 0 && result.out.size() >= options.outputLimit) {
          ::close(outFd);
          outFd = -1;
        } else if (fds[i].fd == errFd && options.errorLimit > 0 && result.err.size() >= options.errorLimit) {
          ::close(errFd);
          errFd = -1;
        }
      } else if (r == 0 || errno != EAGAIN) {
        ::close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  for (int fd : {inFd, outFd, errFd})
    if (fd >= 0) ::close(fd);
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakKiB = usage.ru_maxrss;
  return result;
}

bool runsWrapped() {
  const char* wrapper = std::getenv("VESK_TEST_WRAPPER");
  return wrapper != nullptr && *wrapper != '\0';
}

std::string veskBinary() {
#ifdef VESK_BINARY
  return VESK_BINARY;
#else
  const char* path = std::getenv("VESK_BINARY");
  return path ? path : "vesk";
#endif
}

std::string afterBanner(const std::string& out) {
  static const std::regex banner(
      "VESK Compiled (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] [0-9]{4} at "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n\n");
  std::smatch m;
  if (std::regex_search(out, m, banner, std::regex_constants::match_continuous))
    return out.substr(static_cast<std::size_t>(m.length(0)));
  return "NO BANNER:" + out;
}

std::string describe(const RunOptions& options, const RunResult& result) {
  std::ostringstream s;
  s << "command: vesk";
  for (const auto& a : options.args) s << " '" << a << "'";
  s << "\nenv:";
  for (const auto& e : options.env) s << " " << e;
  s << "\ncwd: " << options.cwd << "\nstatus: " << result.status << "\nstdout:\n"
    << result.out << "\nstderr:\n"
    << result.err << "\n";
  return s.str();
}

}  // namespace support

// ---- Process environment, standard input and pseudo-terminals --------------

#include <pty.h>
#include <sched.h>
#include <termios.h>

namespace support {

void setEnvironment(const std::string& name, const char* value) {
  if (value) ::setenv(name.c_str(), value, 1);
  else ::unsetenv(name.c_str());
}

WorkingDirectory::WorkingDirectory(const std::string& dir) : previous_(fs::current_path().string()) {
  fs::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

StandardInput::StandardInput(std::string_view text) : saved_(::dup(0)) {
  char name[] = "/tmp/vesk-stdin-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(name);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) throw std::runtime_error("write failed");
  ::lseek(fd, 0, SEEK_SET);
  ::dup2(fd, 0);
  ::close(fd);
}

StandardInput::~StandardInput() {
  ::dup2(saved_, 0);
  ::close(saved_);
}

namespace {

bool lineMode(int master) {
  termios t{};
  return ::tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

}  // namespace

PtyResult runOnPty(int (*body)(), std::string_view input, int signal) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) ::_exit(body());
  // Wait for raw mode without a clock: the child gets there or ends.
  PtyResult result;
  for (;;) {
    if (!lineMode(master)) break;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      ::close(master);
      return result;
    }
    ::sched_yield();
  }
  if (signal) ::kill(pid, signal);
  else if (::write(master, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("write to pty failed");
  int status = 0;
  if (signal) {
    // A signal that ThreadSanitizer's runtime takes just before the child
    // blocks in its read is held back until the read returns, which it
    // never does: the signal is sent again while the child lives on.
    for (int tick = 1;; ++tick) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid || (done < 0 && errno != EINTR)) break;
      ::usleep(10000);
      if (tick % 200 == 0) ::kill(pid, signal);
    }
  } else {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.restored = lineMode(master);
  setNonBlocking(master);
  char buffer[256];
  std::string shown;
  for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(got));
  result.echoed = !input.empty() && shown.find(input.front()) != std::string::npos;
  ::close(master);
  return result;
}

PtyResult runOnPtyAfterOutput(int (*body)(), std::size_t after, int signal) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) ::_exit(body());
  char buffer[256];
  std::size_t shown = 0;
  while (shown < after) {
    const auto got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // the body ended first
    shown += static_cast<std::size_t>(got);
  }
  ::kill(pid, signal);
  // The body may be blocked writing: drain the terminal while it ends.
  setNonBlocking(master);
  PtyResult result;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (::read(master, buffer, sizeof buffer) <= 0) ::sched_yield();
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.restored = lineMode(master);
  ::close(master);
  return result;
}

}  // namespace support

namespace support {

void resize(const std::string& path, unsigned long long size) {
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) throw std::runtime_error("truncate failed: " + path);
}

ActingAsNobody::ActingAsNobody() {
  gid_t gid = 65534;
  uid_t uid = 65534;
  if (const passwd* pw = ::getpwnam("nobody")) {
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  if (::setegid(gid) != 0 || ::seteuid(uid) != 0) throw std::runtime_error("seteuid failed");
}

ActingAsNobody::~ActingAsNobody() {
  if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
}

}  // namespace support

namespace support {

std::string selfDirectory() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

int openDescriptors() {
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
  return n;
}

int openNullDevice() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

bool isOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

void closeDescriptor(int fd) { ::close(fd); }

}  // namespace support

// ---- The program on a pseudo-terminal ------------------------------------

#include <utmp.h>

namespace support {

namespace {

// True when the process is blocked in a read of its standard input (Linux:
// the system call it waits in, from /proc).
bool readsStandardInput(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fd;
  if (!(in >> number >> fd)) return false;
  return number == SYS_read && fd == "0x0";
}

// How many bytes the process has read so far (Linux: /proc); -1 when it
// cannot be told, for instance after the process ended.
long bytesRead(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string label;
  long value = -1;
  while (in >> label >> value)
    if (label == "rchar:") return value;
  return -1;
}

bool rawMode(int master) {
  termios t{};
  return ::tcgetattr(master, &t) == 0 && !(t.c_lflag & ICANON);
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Collects what the terminal and the error pipe hold; true when the
// terminal showed something new.
class TerminalReader {
 public:
  TerminalReader(int master, int err, TerminalRun& run) : master_(master), err_(err), run_(run) {
    setNonBlocking(master_);
    setNonBlocking(err_);
  }

  bool drain() {
    const std::size_t before = raw_.size();
    read(master_, raw_);
    read(err_, run_.err);
    return raw_.size() > before;
  }

  // Blocks until either side has something or has closed.
  void await() {
    if (master_ < 0 && err_ < 0) return;
    pollfd fds[2] = {{master_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int n = err_ >= 0 ? 2 : 1;
    while (::poll(fds, n, -1) < 0 && errno == EINTR) {
    }
  }

  [[nodiscard]] bool open() const { return master_ >= 0; }
  [[nodiscard]] std::size_t shownSize() const { return raw_.size(); }

  void finish() {
    std::string& out = run_.shown;
    for (std::size_t i = 0; i < raw_.size(); ++i)
      if (!(raw_[i] == '\r' && i + 1 < raw_.size() && raw_[i + 1] == '\n')) out += raw_[i];
  }

 private:
  void read(int& fd, std::string& into) {
    if (fd < 0) return;
    char buffer[4096];
    for (;;) {
      const auto got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
      // The end, or EIO once the last holder of the terminal is gone.
      if (fd != master_) ::close(fd);
      fd = -1;
      return;
    }
  }

  int master_;
  int err_;
  TerminalRun& run_;
  std::string raw_;
};

}  // namespace

TerminalRun runOnTerminal(const std::string& binary, const RunOptions& options,
                          const std::vector<std::string>& keys) {
  int master = -1, slave = -1, err[2];
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  if (::pipe(err) != 0) throw std::runtime_error("pipe failed");
  termios before{};
  ::tcgetattr(master, &before);
  Launch launch;
  prepare(binary, options, launch);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(master);
    if (::login_tty(slave) != 0) ::_exit(126);
    ::dup2(err[1], 2);
    ::close(err[0]);
    ::close(err[1]);
    ::_exit(start(options, launch));
  }
  ::close(slave);
  ::close(err[1]);

  TerminalRun run;
  TerminalReader reader(master, err[0], run);
  int status = 0;
  bool exited = false;
  const auto hasExited = [&] {
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    return exited;
  };
  // A second descriptor of the terminal's own side, to see how much typed
  // input the program has not read yet; closed before the last output is
  // collected, so that the terminal reports its end.
  int slaveSide = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // True when the program waits for a key: the terminal is raw, all typed
  // input is read, and the program sits in a read of its standard input.
  // Asked without a clock; the answer holds until a key is typed.
  const auto waitsForKey = [&] {
    int pending = 0;
    if (!rawMode(master) || slaveSide < 0 || ::ioctl(slaveSide, FIONREAD, &pending) != 0 || pending != 0)
      return false;
    return readsStandardInput(pid);
  };
  // Waits for the program to wait for a key; false when it ends instead.
  const auto awaitKeyWait = [&] {
    for (;;) {
      reader.drain();
      if (waitsForKey()) return true;
      if (hasExited()) return false;
      ::sched_yield();
    }
  };
  for (const auto& key : keys) {
    if (!awaitKeyWait()) break;
    const long before = bytesRead(pid);
    if (::write(master, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
      throw std::runtime_error("write to pty failed");
    // The key reaches the program a little later: until it has read all of
    // it, the program still looks as if it waited.
    while (!hasExited() && bytesRead(pid) < before + static_cast<long>(key.size())) {
      reader.drain();
      ::sched_yield();
    }
  }
  // A program still asking after the last key would wait for ever.
  if (awaitKeyWait()) {
    run.wantedMoreKeys = true;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exited = true;
  }
  if (slaveSide >= 0) ::close(slaveSide);
  termios after{};
  run.unchanged = ::tcgetattr(master, &after) == 0 && sameSettings(before, after);
  reader.drain();
  while (reader.open()) {
    reader.await();
    reader.drain();
  }
  reader.finish();
  ::close(master);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace support

namespace support {

SmallFileSystem::SmallFileSystem(const std::string& dir, unsigned long long bytes) : dir_(dir) {
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

namespace {

// Runs a program found on PATH with its output discarded; true when it
// ran and succeeded.
bool runQuietly(std::vector<std::string> words) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (const int fd : {0, 1, 2}) ::dup2(null, fd);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ModeRefusingMount::ModeRefusingMount(const std::string& source, const std::string& mountPoint)
    : mountPoint_(mountPoint) {
  // bindfs returns once the file system is mounted, then serves it in the
  // background until it is unmounted.
  struct stat before {}, after {};
  mounted_ = ::stat(mountPoint.c_str(), &before) == 0 &&
             runQuietly({"bindfs", "--chmod-deny", source, mountPoint}) &&
             ::stat(mountPoint.c_str(), &after) == 0 && after.st_dev != before.st_dev;
}

ModeRefusingMount::~ModeRefusingMount() {
  if (mounted_ && ::umount2(mountPoint_.c_str(), MNT_DETACH) != 0)
    static_cast<void>(runQuietly({"fusermount", "-u", "-z", mountPoint_}));
}

std::vector<std::string> openFiles(int pid) {
  std::vector<std::string> targets;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const auto target = fs::read_symlink(fd.path(), error);
    if (!error) targets.push_back(target.string());
  }
  return targets;
}

}  // namespace support

namespace support {

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& argv,
                      const std::vector<std::string>& env, const std::string& dir) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // As a shell at a terminal starts a program.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int sig : {SIGINT, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ProgramRun run;
  if (failed != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
  }
  char buffer[4096];
  for (;;) {
    const auto n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace support
