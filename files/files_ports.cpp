/*
 * Holds the table of calls that file handling makes into the shell and the image's paths, starting
 * from the defaults so that calls before installation work.
 */
#include "files/files_ports.h"

namespace {

#define SHELL_NAME(name, ...) "shell." #name,
#define PATHS_NAME(name, ...) "paths." #name,

const FilesPorts defaults = {{FILES_SHELL_SLOTS(PORT_SLOT_DEFAULT)},
                             {FILES_PATHS_SLOTS(PORT_SLOT_DEFAULT)}};
// Shell names precede paths names, matching the member order of FilesPorts.
const char* const slot_names[] = {FILES_SHELL_SLOTS(SHELL_NAME) FILES_PATHS_SLOTS(PATHS_NAME)};
FilesPorts current = defaults;

}  // namespace

void files_ports_install(const FilesPorts& ports) { port_table::fill(current, ports, defaults); }
const FilesPorts& files_ports() { return current; }
std::vector<std::string> files_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
