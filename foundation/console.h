// Console services: the end of line, the activity spinner and the one-key
// prompts.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace foundation {

// Writes a line break and flushes. On std::cout the flush can be switched
// off (setLineFlush) so that lines collect when the output is not read live.
std::ostream& endLine(std::ostream& out);

// Whether endLine flushes std::cout; on by default. Other streams are
// always flushed.
void setLineFlush(bool on);
[[nodiscard]] bool getLineFlush();

// A one-character spinner: each tick draws the next frame and a backspace,
// so the next character written overwrites it.
class oActivityIndicator {
 public:
  // frames: one character per tick; stream is not owned.
  oActivityIndicator(const char* frames, std::ostream* stream);

  void tick();

 private:
  std::ostream* stream;
  int nextFrame = 0;
  std::string frames;
};

// Supplies keys one byte at a time: Enter as 13, Control-C as 3; a negative
// value means no key can come any more.
using KeyReader = std::function<int()>;

constexpr int kEnter = 13;
constexpr int kControlC = 3;
constexpr char kBell = 7;

// Writes the prompt to standard output and waits for one of the accepted
// keys (any case) from the console; Enter chooses defaultKey. Refused keys
// ring the bell. Echoes the chosen key, upper-cased, and an end of line and
// returns it upper-cased. Control-C ends the program (abnormal termination).
char askKey(const char* prompt, const char* keys, char defaultKey);
// The same without a default: Enter is refused like any other key.
char askKey(const char* prompt, const char* keys);

// The same forms, reading from readKey instead of the console.
char askKey(const KeyReader& readKey, std::string_view prompt, std::string_view keys,
            char defaultKey);
char askKey(const KeyReader& readKey, std::string_view prompt, std::string_view keys);

}  // namespace foundation
