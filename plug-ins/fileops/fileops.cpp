/*
 * Saves files whole and runs helper programs for plug-ins. write_whole lends a stdio stream to a
 * callback and then commits or aborts the write; write_copy is a callback on top of it that feeds
 * in another file. run_tool prepares the redirections, spawns the child, drains its output through
 * a pipe when a limit is set, and waits for it. Errors travel as errno values or -1, with text in
 * an optional string that is left alone on success.
 */
#include "plug-ins/fileops/fileops.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_write.h"
#include "base/unique_fd.h"

// Handed to posix_spawnp, so a tool inherits the plug-in's environment.
extern char** environ;

namespace fileops {

namespace {

std::string write_message(const std::string& path, int error) {
  return "cannot write \"" + path + "\": " + strerror(error);
}

// Copies from the pipe into the file until the pipe's end; "" when every
// byte arrived and they were at most limit, else why it stopped.
std::string copy_bounded(int from, int to, uint64_t limit) {
  char buf[65536];
  uint64_t total = 0;
  for (;;) {
    const ssize_t got = read(from, buf, sizeof buf);
    if (got == 0) return "";
    if (got < 0) {
      if (errno == EINTR) continue;
      return strerror(errno);
    }
    total += uint64_t(got);
    // Checked before the write, so the file never exceeds the limit: with a limit of 100000, a
    // second read of 65536 bytes makes 131072 and none of that block is stored.
    if (total > limit) return "more than " + std::to_string(limit) + " bytes of output";
    // write may take only part of the block, so the loop goes on from where it stopped.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buf + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return strerror(errno);
      done += put;
    }
  }
}

}  // namespace

int check_target(const std::string& path, std::string* message) {
  const int error = kesp_file_write_check(path.c_str());
  if (error && message) *message = write_message(path, error);
  return error;
}

int write_whole(const std::string& path, const std::function<bool(FILE*)>& writer,
                std::string* message) {
  KespFileWrite* w = nullptr;
  int error = kesp_file_write_begin(path.c_str(), 0666, &w);
  if (!error) {
    FILE* f = kesp_file_write_stream(w);
    const bool written = f && writer(f);
    // A failed write of the stream is the write's own failure, kept in w.
    if (f) fclose(f);
    // The stream is closed by now, which pushes its buffered bytes into w; a commit before that
    // would miss them.
    if (written) {
      error = kesp_file_write_commit(w);
    } else {
      // An empty append answers the write's first failure (a full disk under
      // the writer's fwrite), 0 when the writer failed on its own.
      error = kesp_file_write_append(w, "", 0);
      kesp_file_write_abort(w);
      if (!error) error = EIO;
    }
  }
  if (error && message) *message = write_message(path, error);
  return error;
}

int write_copy(const std::string& from, const std::string& path, std::string* message) {
  const int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because building the message may change errno.
    const int error = errno;
    if (message) *message = "cannot read \"" + from + "\": " + strerror(error);
    return error;
  }
  // The callback can only answer true or false, and write_whole would turn a failed read into EIO.
  // The real errno is kept here and, after the call, replaces both the result and the message.
  int read_error = 0;
  const int error = write_whole(
      path,
      [&](FILE* f) {
        char buffer[65536];
        for (;;) {
          const ssize_t n = read(fd, buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) read_error = errno;
          // Zero is the end of the file and counts as success; a negative count is a failure.
          if (n <= 0) return n == 0;
          if (fwrite(buffer, 1, size_t(n), f) != size_t(n)) return false;
        }
      },
      message);
  close(fd);
  if (read_error && message) *message = "cannot read \"" + from + "\": " + strerror(read_error);
  return read_error ? read_error : error;
}

std::string make_work_dir(const std::string& path, std::string* message) {
  std::string dir;
  const int error = kesp_file_write_make_work_dir(path.c_str(), &dir);
  if (error && message) *message = "beside \"" + path + "\": " + strerror(error);
  return error ? "" : dir;
}

std::string absolute(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  // getcwd fails with ERANGE when the path does not fit, and the buffer then doubles: 4096, 8192
  // and so on. On another failure the name is returned as it came.
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return name;
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data()) + "/" + name;
}

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A path ending in a slash gives an empty name: "a/b/" yields "".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dir_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/x" lies in "/", where cutting before the slash would leave nothing; "/a/b" gives "/a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

int run_tool(const Tool& tool, int* raw, std::string* error) {
  // Set first, so every return before the wait leaves -1 there.
  if (raw) *raw = -1;
  if (tool.argv.empty()) return -1;
  std::vector<char*> argv;
  // The pointers refer to the strings inside tool, which must stay unchanged until the spawn.
  for (const std::string& a : tool.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // A bounded output is copied through a pipe into a file made here.
  const bool bounded = tool.stdout_limit > 0 && !tool.stdout_path.empty();
  UniqueFd output, from_child, child_end;
  if (bounded) {
    output.reset(open(tool.stdout_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666));
    if (!output || !unique_fd_pipe(&from_child, &child_end, O_CLOEXEC)) {
      if (error) *error = "cannot create \"" + tool.stdout_path + "\": " + strerror(errno);
      // Only a file created here is removed. When the open failed because the name was taken,
      // output is empty and the existing file stays.
      if (output) unlink(tool.stdout_path.c_str());
      return -1;
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The redirections are opened before the change of directory, so
  // relative names mean the same as for the caller.
  if (tool.stdin_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, tool.stdin_fd, 0);
  else if (!tool.stdin_path.empty())
    posix_spawn_file_actions_addopen(&actions, 0, tool.stdin_path.c_str(), O_RDONLY, 0);
  // The pipe's ends are close-on-exec, but the duplicate at descriptor 1 is not, so the child
  // keeps just that one.
  if (bounded)
    posix_spawn_file_actions_adddup2(&actions, child_end.get(), 1);
  else if (!tool.stdout_path.empty())
    posix_spawn_file_actions_addopen(&actions, 1, tool.stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (!tool.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, tool.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The signal set has no effect without this flag.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  // Returns the error number directly, and argv, actions and attr are needed only until it
  // returns.
  const int started = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While this end stayed open here, copy_bounded would wait forever for the pipe's end.
  child_end.reset();  // the child's copy is its only writer now
  if (started != 0) {
    if (bounded) unlink(tool.stdout_path.c_str());
    return -1;
  }
  std::string failure;
  if (bounded) {
    failure = copy_bounded(from_child.get(), output.get(), tool.stdout_limit);
    from_child.reset();
    // release gives up ownership so that the descriptor is not closed twice. close can report a
    // late write error, which counts unless an earlier failure is already known.
    if (close(output.release()) != 0 && failure.empty()) failure = strerror(errno);
    // A child still writing gets no further.
    if (!failure.empty()) kill(pid, SIGKILL);
  }
  int status = 0;
  // The wait follows even a kill, so that no zombie is left behind.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (raw) *raw = status;
  // A failed copy outweighs the child's status: even after an exit with 0 the partial file goes
  // and the result is -1.
  if (!failure.empty()) {
    unlink(tool.stdout_path.c_str());
    if (error) *error = "\"" + command_line(tool) + "\": " + failure;
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string command_line(const Tool& tool) {
  std::string line;
  // Nothing is quoted, so the text is for reading only: "tar", "-xf", "a b" becomes "tar -xf a b".
  for (const std::string& a : tool.argv) line += (line.empty() ? "" : " ") + a;
  return line;
}

}  // namespace fileops
