// The prompts on the console's own keys.
#include "foundation/console.h"

#include "platform/platform.h"

namespace foundation {

char askKey(const char* prompt, const char* keys, char defaultKey) {
  return askKey(platform::getch, prompt ? prompt : "", keys ? keys : "", defaultKey);
}

char askKey(const char* prompt, const char* keys) {
  return askKey(platform::getch, prompt ? prompt : "", keys ? keys : "");
}

}  // namespace foundation
