// PORTS: what file handling alone asks of the subsystems above it
// (base/port_table.h): what the shell does for opened and saved files, and
// the image's paths, which belong to the paths dialog. The file-type menus
// of the Open and Save dialogs are the plug-in host's menus port
// (pdb/pdb_ports.h). The shell fills this table at start-up (install_ports,
// app/ports.h) and it stays. Null slots, and everything before
// installation, do the least: nothing recorded, no display becomes the
// context's, failures go to the message handler, Revert has no views to
// rebind, an image has no paths (nothing is written, paths read from a file
// are dropped). Installing copies the table.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "base/port_table.h"
#include "files/tvd_paths.h"

struct KespImage;
struct QDisplay;

// What the shell does for files opened and saved through the dialogs.
#define FILES_SHELL_SLOTS(SLOT)                                                              \
  /* A file opened or saved: the top of the document index and the recent-files list. */    \
  SLOT(document_add, "app", void, (const char* filename), {})                               \
  /* The display file_open made for a new image (it may make it the user context's display \
     when it is the only one). */                                                            \
  SLOT(display_opened, "app", void, (QDisplay * display), {})                               \
  /* Every view of old_image shows new_image instead (each lets go of the old image as it  \
     takes the new one). */                                                                  \
  SLOT(replace_in_views, "display", void, (KespImage * old_image, KespImage* new_image), {}) \
  /* Shows a failure; done(data) runs once the user has seen it (at once when it went to   \
     the message handler). */                                                                \
  SLOT(report_failure, "app", void,                                                          \
       (const char* text, void (*done)(gpointer data), gpointer data), {                    \
         g_message("%s", text);                                                              \
         done(data);                                                                         \
       })

// The native format's reach into the image's paths record, in the plain
// form of files/tvd_paths.h.
#define FILES_PATHS_SLOTS(SLOT)                                                              \
  /* The image's paths record; FALSE when it has none. */                                    \
  SLOT(image_paths, "dialogs", bool, (KespImage * image, TvdPaths* out), { return false; })  \
  /* Makes these the image's paths record (the image being loaded). */                       \
  SLOT(set_image_paths, "dialogs", void, (KespImage * image, const TvdPaths& paths), {})

struct FileShellPort {
  FILES_SHELL_SLOTS(PORT_SLOT_MEMBER)
};
struct FilePathsPort {
  FILES_PATHS_SLOTS(PORT_SLOT_MEMBER)
};

struct FilesPorts {
  FileShellPort shell;
  FilePathsPort paths;
};

void files_ports_install(const FilesPorts& ports);
const FilesPorts& files_ports();
std::vector<std::string> files_ports_unfilled();
