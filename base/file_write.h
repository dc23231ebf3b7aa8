// Writing a file whole or not at all: every rc and data file the program
// writes for the user goes through here.
//
// The bytes go to a new temporary file in the directory of the final file,
// created exclusively without following links (mode 0600 while it is
// written); every write is checked, the file is synced and closed, given its
// final mode and only then renamed over the target. On any failure the
// temporary file is removed and the old file stays byte-identical.
//
// The final mode is the old file's mode when there is one, else the
// caller's default mode less the umask. When the target is a symbolic link
// (also a chain of links, or a link whose target does not exist yet) the file
// is written beside the link's final target and renamed there: the link
// stays a link.
//
// Temporary names have one form, "." + target name + ".kesp-tmp-" + process
// ID + "-" + six letters or digits, so that kesp_file_write_remove_leftovers
// recognises the leftovers of writes that were cut short. While a write is
// in flight its temporary name is also registered for the termination path:
// a signal handler that ends the process calls
// kesp_file_write_remove_in_flight (async-signal-safe) so that no temporary
// file outlives an ending signal.
//
// An existing target (a link's final target) is never replaced unless it is
// a regular file this process may open for writing: a directory is refused
// with EISDIR, any other kind of file (a FIFO, a device, a socket) with EPERM,
// a file the user may not write with the error of opening it for writing
// (EACCES for a file of mode 0444 or another user's file). Nothing is then
// written or created.
//
// Failure is reported one way: a function returns 0 on success, otherwise
// the errno value of the first step that failed.
#pragma once

#include <stddef.h>
#include <sys/types.h>

// One write in progress, owned by the caller until kesp_file_write_commit or
// kesp_file_write_abort, which both free it.
struct KespFileWrite;

// Starts writing the file at path. *out is set to the new write on success
// and to nullptr on failure.
int kesp_file_write_begin(const char* path, mode_t default_mode, KespFileWrite** out);
// Appends bytes. After a failure the write stays failed: later appends do
// nothing and return the first error again, and the commit fails with it.
int kesp_file_write_append(KespFileWrite* w, const void* data, size_t length);
// Overwrites length bytes at offset, every one of them already appended (the
// file does not grow): for tables whose values are known only once what
// follows them is written. A range past the appended bytes fails with
// EINVAL; otherwise it fails like an append, and stays failed.
int kesp_file_write_patch(KespFileWrite* w, off_t offset, const void* data, size_t length);
// Syncs, closes, sets the final mode and renames over the target; on any
// failure the temporary file is removed instead. Frees w.
int kesp_file_write_commit(KespFileWrite* w);
// Removes the temporary file and frees w; the target is untouched.
void kesp_file_write_abort(KespFileWrite* w);

// The error kesp_file_write_begin would give for path because of what the
// name finally points at (a link loop, no regular file, one the user may not
// write), or 0; nothing is created.
int kesp_file_write_check(const char* path);

// begin + append + commit of a whole buffer.
int kesp_file_write_contents(const char* path, const void* data, size_t length,
                             mode_t default_mode);

// TRUE when name (a base name, no directory) has the form of our temporary
// names; *pid receives the process ID in it.
bool kesp_file_write_is_temporary_name(const char* name, pid_t* pid);

// Removes, in directory, the temporary files of writes that were cut short:
// regular files (links are not followed) owned by this user whose name has
// the temporary form and whose process no longer exists (or is this one:
// nothing of ours is in flight at start-up). Returns how many were removed.
int kesp_file_write_remove_leftovers(const char* directory);

// Unlinks the temporary files of the writes in flight. Async-signal-safe:
// for handlers that end the process.
void kesp_file_write_remove_in_flight();
