// Files and child processes for the plug-ins that load and save image
// files: files are written through the editor's whole-file writer
// (base/file_write.h), so a plug-in's save follows the same rules as the
// editor's own (whole or nothing, links followed to their target, the mode
// kept, a target that is no regular file or that the user may not write
// refused and left as it is); working directories are named after their
// file, so a later save or load of that name removes those of plug-ins that
// were killed; and the tools a plug-in needs (tar, gzip, bzip2) run from an
// argument vector, never through a command interpreter.
//
// The writing functions return 0 or the errno value of the failure, with a
// message for the user in *message (in English, with the file name, the
// same form for every refusal and failure); the others report failure
// through their result.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

namespace fileops {

// 0 when a save to path may go ahead: nothing stands at the name (a link's
// final target) or a regular file the user may write. Else the refusal the
// write would give; nothing is created.
int check_target(const std::string& path, std::string* message);

// Writes path whole or not at all: the writer fills the stream (its writes
// go to a temporary file beside the final target) and answers false on a
// failure of its own; the file replaces the target only when the writer,
// every write and the close succeeded. A new file gets mode 0666 less the
// umask, an existing one keeps its mode. On failure path is what it was
// (EIO stands for a failure the writer reported itself).
int write_whole(const std::string& path, const std::function<bool(FILE*)>& writer,
                std::string* message);

// write_whole of the bytes of the file `from`: for a file the plug-in built
// in its working directory (an archive made by the tools).
int write_copy(const std::string& from, const std::string& path, std::string* message);

// A working directory (mode 0700) for a save or load of path, beside the
// file path names; "" and the message on failure. The caller ends it with
// kesp_file_write_end_work_dir, which removes it without following links.
std::string make_work_dir(const std::string& path, std::string* message);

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
