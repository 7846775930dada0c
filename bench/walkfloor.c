// The floor of a parallel search: N threads walk a tree and read every
// file to its end, matching nothing. The threads share one stack of
// directories: a thread pops one, lists it, pushes its subdirectories and
// reads its regular files into a buffer of 256 KiB. Links are followed
// (their kind comes from stat, not lstat), and each directory is listed once,
// by its device and inode, so that a loop of links ends.
//
//   walkfloor [-j N] [directory]     (default: one thread, the current one)
//
// Prints the files and bytes it read. Built by the bench scripts with
// gcc -O2 -pthread.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBuffer = 256 * 1024, kMaxThreads = 256 };

// The directories still to list, shared by all threads under `lock`. A
// thread that finds the stack empty waits while others are listing (they
// may push more); the walk is over once the stack is empty and no thread
// is listing.
static struct {
  pthread_mutex_t lock;
  pthread_cond_t more;
  char** paths;
  size_t count, room;
  int listing;  // threads between a pop and the end of that listing
} stack = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, 0, 0, 0};

// The directories seen, by device and inode, an open-addressed table
// under its own lock.
struct seen {
  dev_t dev;
  ino_t ino;
  int used;
};
static struct {
  pthread_mutex_t lock;
  struct seen* slots;
  size_t count, room;
} seen = {PTHREAD_MUTEX_INITIALIZER, NULL, 0, 0};

static void* checked(void* p) {
  if (!p) {
    fputs("walkfloor: out of memory\n", stderr);
    exit(2);
  }
  return p;
}

static size_t slotOf(dev_t dev, ino_t ino, size_t room) {
  uint64_t h = ((uint64_t)dev * 0x9e3779b97f4a7c15u) ^ (uint64_t)ino;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdu;
  h ^= h >> 33;
  return (size_t)h & (room - 1);
}

// Marks a directory seen; true when it was not seen before.
static int firstVisit(dev_t dev, ino_t ino) {
  pthread_mutex_lock(&seen.lock);
  if (2 * (seen.count + 1) > seen.room) {
    size_t room = seen.room ? 2 * seen.room : 4096;
    struct seen* slots = checked(calloc(room, sizeof *slots));
    for (size_t i = 0; i < seen.room; i++) {
      if (!seen.slots[i].used) continue;
      size_t s = slotOf(seen.slots[i].dev, seen.slots[i].ino, room);
      while (slots[s].used) s = (s + 1) & (room - 1);
      slots[s] = seen.slots[i];
    }
    free(seen.slots);
    seen.slots = slots;
    seen.room = room;
  }
  size_t s = slotOf(dev, ino, seen.room);
  int fresh = 1;
  for (; seen.slots[s].used; s = (s + 1) & (seen.room - 1)) {
    if (seen.slots[s].dev == dev && seen.slots[s].ino == ino) {
      fresh = 0;
      break;
    }
  }
  if (fresh) {
    seen.slots[s] = (struct seen){dev, ino, 1};
    seen.count++;
  }
  pthread_mutex_unlock(&seen.lock);
  return fresh;
}

static void push(char* path) {
  pthread_mutex_lock(&stack.lock);
  if (stack.count == stack.room) {
    stack.room = stack.room ? 2 * stack.room : 1024;
    stack.paths = checked(realloc(stack.paths, stack.room * sizeof *stack.paths));
  }
  stack.paths[stack.count++] = path;
  pthread_cond_signal(&stack.more);
  pthread_mutex_unlock(&stack.lock);
}

// The next directory to list, or NULL once the walk is over.
static char* pop(void) {
  pthread_mutex_lock(&stack.lock);
  while (stack.count == 0 && stack.listing > 0) pthread_cond_wait(&stack.more, &stack.lock);
  char* path = NULL;
  if (stack.count > 0) {
    path = stack.paths[--stack.count];
    stack.listing++;
  } else {
    pthread_cond_broadcast(&stack.more);  // over: wake every waiter
  }
  pthread_mutex_unlock(&stack.lock);
  return path;
}

static void listed(void) {
  pthread_mutex_lock(&stack.lock);
  if (--stack.listing == 0 && stack.count == 0) pthread_cond_broadcast(&stack.more);
  pthread_mutex_unlock(&stack.lock);
}

struct worker {
  pthread_t thread;
  unsigned long long files, bytes;
};

static void readFile(int dir, const char* name, char* buffer, struct worker* w) {
  int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t n;
  while ((n = read(fd, buffer, kBuffer)) > 0) w->bytes += (unsigned long long)n;
  close(fd);
  w->files++;
}

static void listDirectory(char* path, char* buffer, struct worker* w) {
  DIR* d = opendir(path);
  if (!d) return;
  const int dir = dirfd(d);
  const size_t length = strlen(path);
  const struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    // A regular file as the directory tells is read at once; a link (or
    // an entry of unknown kind) is followed by stat, and a directory's
    // status gives its device and inode.
    if (e->d_type == DT_REG) {
      readFile(dir, name, buffer, w);
      continue;
    }
    struct stat st;
    if (fstatat(dir, name, &st, 0) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      readFile(dir, name, buffer, w);
    } else if (S_ISDIR(st.st_mode) && firstVisit(st.st_dev, st.st_ino)) {
      const size_t size = length + 1 + strlen(name) + 1;
      char* below = checked(malloc(size));
      snprintf(below, size, "%s/%s", path, name);
      push(below);
    }
  }
  closedir(d);
}

static void* work(void* arg) {
  struct worker* w = arg;
  char* buffer = checked(malloc(kBuffer));
  char* path;
  while ((path = pop()) != NULL) {
    listDirectory(path, buffer, w);
    free(path);
    listed();
  }
  free(buffer);
  return NULL;
}

int main(int argc, char** argv) {
  int threads = 1, opt;
  while ((opt = getopt(argc, argv, "j:")) != -1) {
    if (opt != 'j' || (threads = atoi(optarg)) < 1 || threads > kMaxThreads) {
      fprintf(stderr, "usage: walkfloor [-j N] [directory]   (N from 1 to %d)\n", kMaxThreads);
      return 2;
    }
  }
  const char* root = optind < argc ? argv[optind] : ".";
  struct stat st;
  if (stat(root, &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "walkfloor: %s: %s\n", root, errno ? strerror(errno) : "not a directory");
    return 2;
  }
  firstVisit(st.st_dev, st.st_ino);
  push(checked(strdup(root)));

  struct worker workers[kMaxThreads] = {{0}};
  for (int i = 0; i < threads; i++) {
    if (pthread_create(&workers[i].thread, NULL, work, &workers[i]) != 0) {
      fputs("walkfloor: cannot start a thread\n", stderr);
      return 2;
    }
  }
  unsigned long long files = 0, bytes = 0;
  for (int i = 0; i < threads; i++) {
    pthread_join(workers[i].thread, NULL);
    files += workers[i].files;
    bytes += workers[i].bytes;
  }
  printf("%llu files, %llu bytes\n", files, bytes);
  return 0;
}
