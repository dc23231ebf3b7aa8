// The personal directory (the user's rc files, session, units, plug-in cache
// and own resources) and the data directory (shipped files), found from the
// environment on first request and kept for the whole run.
//
// kesp_directory, kesp_data_directory and kesp_gtkrc_path return cached
// strings that the caller must not free. kesp_personal_file returns a new
// string that the caller frees.
#pragma once

#include <glib.h>

// "KESP_DIRECTORY": absolute as it is, relative below the home directory;
// unset or empty: the home directory + "/.kesp-1.1".
const char* kesp_directory();
// personal directory + "/" + name, newly allocated.
char* kesp_personal_file(const char* name);
// "KESP_DATADIR" (must be absolute: a relative value is a fatal error), else
// the data directory of the installation.
const char* kesp_data_directory();
// personal directory + "/gtkrc".
const char* kesp_gtkrc_path();

// The user's home directory: $HOME when set and not empty, else the system's
// record of the user. May be null.
const char* kesp_home_dir();

// Forgets the cached directories so the next request reads the environment
// again. For test fixtures only: strings handed out before become invalid.
void kesp_dirs_forget();
