// Walking search paths: lists of directories separated by ";".
//
// datafiles_read_directories calls a loader for every regular file of every
// directory of a path, in the order the system lists them, without entering
// subdirectories. While a loader runs, the times of its file are available
// through datafiles_current_*; outside a loader call they answer 0. A loader
// must not start another walk.
#pragma once

#include <glib.h>
#include <time.h>

enum { DATAFILES_EXECUTABLES = 2 };  // only files the owner may execute

using DatafileLoader = void (*)(const char* filename);

// An element beginning with "~" is taken from the home directory. A
// directory that exists but cannot be opened gives a message; missing ones
// and empty elements are skipped silently. A null path does nothing.
void datafiles_read_directories(const char* path, DatafileLoader loader, int flags);
time_t datafiles_current_mtime();
time_t datafiles_current_atime();
time_t datafiles_current_ctime();

// The first directory of path holding a regular file of that name gives
// directory + "/" + name (no "~" expansion). The result lives in a buffer
// that the next call overwrites; null when there is none.
const char* search_in_path(const char* path, const char* name);

// Returns the field at *position and cuts it off at the first delimiter
// character (replaced by NUL); *position moves past it, or becomes null when
// no delimiter follows. A null *position gives null.
char* xstrsep(char** position, const char* delimiters);
