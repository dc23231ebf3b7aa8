// PORTS: file handling's calls into the subsystems above it: the shell's
// file-type menus of the Open and Save dialogs, what the shell does for
// opened and saved files, and the image's paths, which belong to the paths
// dialog. files/ may not include their headers, so the shell fills this
// table at start-up (install_ports, app/ports.h) and it stays. Null slots,
// and everything before installation, do the least: no menu entries,
// nothing recorded, no display becomes the context's, failures go to the
// message handler, Revert has no views to rebind, an image has no paths
// (nothing is written, paths read from a file are dropped). Installing
// copies the table.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "files/tvd_paths.h"

struct KespImage;
struct PlugInProcDef;
struct QDisplay;

// The file-type menus. file_ops_post_init adds one entry per handler that
// has a menu path, load handlers first, in list order.
struct FileMenusPort {
  void (*add_load_entry)(PlugInProcDef* handler);
  void (*add_save_entry)(PlugInProcDef* handler);
};

// What the shell does for files opened and saved through the dialogs.
struct FileShellPort {
  // A file opened or saved: the top of the document index and the
  // recent-files list.
  void (*document_add)(const char* filename);
  // The display file_open made for a new image (it may make it the user
  // context's display when it is the only one).
  void (*display_opened)(QDisplay* display);
  // Every view of old_image shows new_image instead (each lets go of the
  // old image as it takes the new one).
  void (*replace_in_views)(KespImage* old_image, KespImage* new_image);
  // Shows a failure; done(data) runs once the user has seen it (at once
  // when it went to the message handler).
  void (*report_failure)(const char* text, void (*done)(gpointer data), gpointer data);
};

// The native format's reach into the image's paths record, in the plain
// form of files/tvd_paths.h.
struct FilePathsPort {
  // The image's paths record; FALSE when it has none.
  bool (*image_paths)(KespImage* image, TvdPaths* out);
  // Makes these the image's paths record (the image being loaded).
  void (*set_image_paths)(KespImage* image, const TvdPaths& paths);
};

struct FilesPorts {
  FileMenusPort menus;
  FileShellPort shell;
  FilePathsPort paths;
};

void files_ports_install(const FilesPorts& ports);
const FilesPorts& files_ports();
std::vector<std::string> files_ports_unfilled();
