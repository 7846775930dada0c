// The actions on a matching file: copy, edit and command. Each shows what it
// would do, asks, and on a yes hands one command line to the host layer.
#include <algorithm>
#include <iostream>
#include <string>

#include "foundation/bytes.h"
#include "foundation/console.h"
#include "foundation/fmtnum.h"
#include "platform/platform.h"
#include "search/actions.h"

namespace search {

using foundation::endLine;

namespace {

// Runs to its end before the search goes on. A line that cannot be run
// (too long, no interpreter, shell text the host layer does not follow,
// which it tells of itself) is skipped; no result is reported back.
void runCommand(const std::string& command) {
  std::cout.flush();
  static_cast<void>(platform::system(command));
}

char ask(const std::string& prompt, char defaultKey = 0) {
  std::cout.flush();
  return defaultKey ? foundation::askKey(prompt.c_str(), "YN", defaultKey)
                    : foundation::askKey(prompt.c_str(), "YN");
}

std::string withSeparators(std::int32_t number) {
  return foundation::oFormattedNumber(number, -1, 1, ' ', -1).getText();
}

// The file's place below the wildcard's directory is rebuilt under the
// destination: the backslash that ends the wildcard's directory stays in.
void copyAction(const ActionInputs& in) {
  const std::string directory = in.file.getDirectory();
  const std::size_t skip = state.wildcard->getDirectory().size() - 1;
  const std::string command = "XCOPY " + in.file.getCompleteName() + " " + state.copyDestination +
                              directory.substr(std::min(skip, directory.size()));
  const std::string rule(command.size(), '-');
  std::cout << endLine << rule << '\n' << command << '\n' << rule << endLine;
  if (ask(command + " [Y/n] ? ", 'Y') == 'Y') runCommand(command);
  std::cout << endLine;
}

void editAction(const ActionInputs& in) {
  const std::string command = state.editCommand + " " + in.file.getCompleteName();
  std::cout << endLine;
  if (ask("   EDIT " + in.file.getCompleteName() + " [y/n] ? ") == 'Y') runCommand(command);
  std::cout << endLine;
}

void commandAction(const ActionInputs& in) {
  std::string command = state.exCommand;
  if (foundation::indexNoCase(command, "%f") < 0) command += " %f";
  const Placeholder placeholders[] = {
      {"%f", in.file.getCompleteName()},
      {"%d", in.file.getDriveAndDir()},
      {"%l", withSeparators(in.firstMatchLine)},
      {"%c", withSeparators(in.firstMatchColumn)},
  };
  replacePlaceholder(command, placeholders);
  std::cout << endLine;
  if (ask("   " + command + " [y/n] ? ") == 'Y') runCommand(command);
  std::cout << endLine;
}

// The placeholder of the table that starts at pos, or null.
const Placeholder* placeholderAt(const std::string& text, std::size_t pos,
                                 std::span<const Placeholder> placeholders) {
  for (const Placeholder& p : placeholders) {
    if (!p.name.empty() &&
        foundation::indexNoCase(std::string_view(text).substr(pos, p.name.size()), p.name) == 0)
      return &p;
  }
  return nullptr;
}

}  // namespace

void replacePlaceholder(std::string& command, std::span<const Placeholder> placeholders) {
  std::size_t pos = 0;
  while (pos < command.size()) {
    const Placeholder* p = placeholderAt(command, pos, placeholders);
    if (p == nullptr) {
      ++pos;
      continue;
    }
    command.replace(pos, p->name.size(), p->value);
    pos += p->value.size();  // inserted text is not looked at again
  }
}

bool hasActions(const State& settings) {
  return !settings.copyDestination.empty() || !settings.editCommand.empty() ||
         !settings.exCommand.empty();
}

bool usesFirstMatchLine(const State& settings) {
  return foundation::indexNoCase(settings.exCommand, "%l") >= 0;
}

void runActions(const ActionInputs& inputs) {
  if (!state.copyDestination.empty()) copyAction(inputs);
  if (!state.editCommand.empty()) editAction(inputs);
  if (!state.exCommand.empty()) commandAction(inputs);
}

}  // namespace search
