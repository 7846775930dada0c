// Console interaction: end of line, spinner and prompts.
#include "foundation/console.h"

#include <iostream>
#include <optional>

#include "foundation/bytes.h"
#include "platform/platform.h"

namespace foundation {

namespace {

bool lineFlush = true;

constexpr char kBackspace = 8;

char upper(int key) { return static_cast<char>(upperByte(static_cast<unsigned char>(key))); }

char ask(const KeyReader& readKey, std::string_view prompt, std::string_view keys,
         std::optional<char> defaultKey) {
  std::cout << prompt << std::flush;
  for (;;) {
    const int key = readKey();
    // The default is returned without being looked up in keys. Without one, Enter goes on to the
    // tests below.
    if (defaultKey && key == kEnter) {
      const char chosen = upper(*defaultKey);
      std::cout << chosen << endLine;
      return chosen;
    }
    // This has to leave the loop before the lookup: once no key can come, ringing the bell and
    // reading again would never end.
    if (key == kControlC || key < 0) platform::abnormalTermination();
    const char typed = upper(key);
    for (const char accepted : keys) {
      // upper keeps only the low byte, so without the range test a key of 0x141 would pass for
      // 0x41, the letter A.
      if (key <= 0xFF && upper(static_cast<unsigned char>(accepted)) == typed) {
        std::cout << typed << endLine;
        return typed;
      }
    }
    std::cout << kBell << std::flush;
  }
}

}  // namespace

std::ostream& endLine(std::ostream& out) {
  out.put('\n');
  // The comparison is by address, so another stream object is flushed even if it writes to the
  // same place.
  if (lineFlush || &out != &std::cout) out.flush();
  return out;
}

void setLineFlush(bool on) { lineFlush = on; }

bool getLineFlush() { return lineFlush; }

// A null frames becomes an empty string, which makes tick return without drawing.
oActivityIndicator::oActivityIndicator(const char* frames, std::ostream* stream)
    : stream(stream), frames(frames ? frames : "") {}

void oActivityIndicator::tick() {
  if (frames.empty() || stream == nullptr) return;
  // Frame and backspace in one write, then a flush: the stream gets each
  // frame whole and decides when it goes out.
  const char frame[2] = {frames[static_cast<std::size_t>(nextFrame)], kBackspace};
  stream->write(frame, 2);
  stream->flush();
  // Wrapping here keeps nextFrame a valid index for the next tick: four frames give 0, 1, 2, 3, 0.
  if (++nextFrame >= static_cast<int>(frames.size())) nextFrame = 0;
}

char askKey(const KeyReader& readKey, std::string_view prompt, std::string_view keys,
            char defaultKey) {
  return ask(readKey, prompt, keys, defaultKey);
}

char askKey(const KeyReader& readKey, std::string_view prompt, std::string_view keys) {
  return ask(readKey, prompt, keys, std::nullopt);
}

}  // namespace foundation
