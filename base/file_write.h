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
// ID + "-" + six letters or digits, also for the working directories that
// plug-ins make for a file (kesp_file_write_make_work_dir), so that the
// sweeps below recognise the leftovers of writes that were cut short. Every
// write and every new working directory first removes the leftovers of its
// own name (kesp_file_write_remove_leftovers_of); loaders call that sweep
// themselves. While a write is in flight its temporary name is also
// registered for the termination path: a signal handler that ends the
// process calls kesp_file_write_remove_in_flight (async-signal-safe) so that
// no temporary file or working directory outlives an ending signal.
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
#include <stdio.h>
#include <sys/types.h>

#include <string>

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

// A stdio stream whose bytes are appended to w, for writers that print. The
// caller closes it (fclose) before the commit or abort of w; a failed append
// makes the stream's writes and its fclose fail and stays w's failure, so
// the commit fails with it. nullptr (and w failed with the error) when no
// stream can be made.
FILE* kesp_file_write_stream(KespFileWrite* w);

// TRUE when name (a base name, no directory) has the form of our temporary
// names; *pid receives the process ID in it.
bool kesp_file_write_is_temporary_name(const char* name, pid_t* pid);

// Removes, in directory, the temporary files of writes that were cut short:
// regular files (links are not followed) owned by this user whose name has
// the temporary form and whose process no longer exists (or is this one:
// nothing of ours is in flight at start-up). Directories are left alone.
// Returns how many were removed.
int kesp_file_write_remove_leftovers(const char* directory);

// Removes the leftovers of path's own name: beside the file path finally
// names (links followed), the regular files and directories (with
// everything in them, see kesp_remove_tree) that have the temporary form of
// that file's name, belong to this user and carry the ID of a process that
// no longer exists (kill gives ESRCH; this process's own are kept, they may
// be in flight). Returns how many were removed.
int kesp_file_write_remove_leftovers_of(const char* path);

// A working directory for the temporaries of the file path names (a plug-in
// that builds or unpacks that file with tools of its own): a new directory
// of mode 0700 beside that file (links followed), named in the temporary
// form and registered for the termination path. path's leftovers are
// removed first. 0 with the directory in *dir, or an errno value.
int kesp_file_write_make_work_dir(const char* path, std::string* dir);
// Ends the registration of a working directory and, unless keep is set,
// removes it with everything in it (kesp_remove_tree).
int kesp_file_write_end_work_dir(const std::string& dir, bool keep);

// Removes the directory path and everything in it. Symbolic links are
// removed as links, never followed, also where a link stands in place of a
// directory (every step opens relative to its parent without following
// links), and no other file system is entered. A path that is no directory
// is left alone (ENOTDIR, or ELOOP for a link). The error is that of the
// first entry that could not be removed; the rest is still removed.
// Async-signal-safe (no allocation), for the termination path.
int kesp_remove_tree(const char* path);

// Unlinks the temporary files, and removes the working directories, of the
// writes in flight. Async-signal-safe: for handlers that end the process.
void kesp_file_write_remove_in_flight();
