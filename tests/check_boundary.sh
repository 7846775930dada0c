#!/usr/bin/env bash
# Fails when code outside platform/ and tests/support/ includes an operating
# system header or calls the operating system directly.
set -u
root=${1:-.}
cd "$root" || exit 2
pattern='#\s*include\s*<(dirent\.h|sys/[^>]*|unistd\.h|fcntl\.h|termios\.h|pty\.h|filesystem)>|\b(std::)?(getenv|fork|execv[pe]?|execl[pe]?|system|_exit)\s*\('
hits=$(find . \( -path ./build -o -path './build*' -o -path ./platform -o -path ./tests/support -o -path ./.git -o -path ./bench -o -path ./fuzz/out \) -prune -o \
         \( -name '*.cpp' -o -name '*.h' \) -print |
       xargs -r grep -nE "$pattern" | grep -vE 'platform::(getenv|system)\s*\(' )
if [ -n "$hits" ]; then
  echo "Operating-system calls outside the host layer:"
  echo "$hits"
  exit 1
fi
echo "host layer boundary holds"
