// Files and child processes for the plug-ins that load and save image
// files: a file is written whole or not at all, a private working
// directory is removed without following links, and the tools a plug-in
// needs (tar, gzip, bzip2) run from an argument vector, never through a
// command interpreter.
//
// Every function reports failure through its result and, where it takes
// one, a message for the user in *error (in English, with the file name).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

namespace fileops {

// Writes path through a temporary file in the same directory, created
// private and given the usual mode (0666 less the umask) before it is
// renamed over path. The writer fills the stream and answers false on a
// failure of its own; the file is renamed only when the writer, every
// write, the flush and the close succeeded. On failure the temporary file
// is removed and path is what it was.
bool write_whole(const std::string& path, const std::function<bool(FILE*)>& writer,
                 std::string* error);

// Renames from over to, which must lie on the same file system; a link at
// `to` is replaced, never followed.
bool replace(const std::string& from, const std::string& to, std::string* error);

// A new directory of mode 0700 named prefix followed by six random
// characters (mkdtemp); "" on failure. The caller owns it and removes it
// with remove_tree.
std::string make_private_dir(const std::string& prefix, std::string* error);

// Removes the directory and everything in it. Symbolic links are removed as
// links, never followed, also when a link stands where a directory was
// (every step opens relative to its parent with O_NOFOLLOW). False when
// anything could not be removed.
bool remove_tree(const std::string& path);

// name made absolute against the current working directory.
std::string absolute(const std::string& name);

// The base name of path (what follows the last '/').
std::string base_name(const std::string& path);
// The directory of path ("." for a bare name).
std::string dir_name(const std::string& path);

// One child process: argv[0] is looked up on PATH; cwd, when not empty,
// is its working directory; stdin_path and stdout_path, when not empty,
// its standard input (read only: a file of the plug-in's own) and output
// (created new, O_EXCL, never through a link). A user's file is handed over
// as stdin_fd instead, a descriptor the caller opened and checked
// (base/file_read.h) and keeps: the child reads what was checked, never
// the name again. With a stdout_limit the output reaches its file through
// a pipe, and a child that writes more than that many bytes is killed, its
// output removed. The child gets the default disposition of SIGPIPE back.
struct Tool {
  std::vector<std::string> argv;
  std::string cwd;
  std::string stdin_path;
  std::string stdout_path;
  int stdin_fd = -1;
  uint64_t stdout_limit = 0;  // 0: no limit
};

// Runs the tool and waits for it: its exit status, 0 to 255, or -1 when
// it could not be started, ended by a signal or wrote past its limit (*raw
// gets the raw wait status when given; *error, when given, the reason of a
// -1 that is not the child's own signal).
int run_tool(const Tool& tool, int* raw = nullptr, std::string* error = nullptr);

// The command line of a tool for messages: the arguments joined by blanks.
std::string command_line(const Tool& tool);

}  // namespace fileops
