// A fake editor that runs one procedure of a plug-in program over real
// pipes and answers the program's calls from a script, in a thread of its
// own so that the test can drive the program's window meanwhile. The
// program's standard error goes to a file the test reads.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/plug-ins/plug_in_support.h"
#include "tests/support/kesp_test.h"

namespace scripted {

// Values of a reply or of a run's arguments; owns the strings and arrays
// its parameters point at.
class Values {
 public:
  Values() = default;
  Values(const Values&) = delete;
  Values(Values&&) = default;
  Values& status(int s) { return add(PDB_STATUS).data.d_status = s, *this; }
  Values& i32(gint32 v) { return add(PDB_INT32).data.d_int32 = v, *this; }
  Values& str(const std::string& s) {
    strings_.push_back(s);
    add(PDB_STRING).data.d_string = strings_.back().data();
    return *this;
  }
  Values& strarray(const std::vector<std::string>& v) {
    pointers_.emplace_back();
    for (const std::string& s : v) {
      strings_.push_back(s);
      pointers_.back().push_back(strings_.back().data());
    }
    pointers_.back().push_back(nullptr);
    add(PDB_STRINGARRAY).data.d_stringarray = pointers_.back().data();
    return *this;
  }
  Values& i32array(const std::vector<gint32>& v) {
    ints_.push_back(v);
    ints_.back().push_back(0);
    add(PDB_INT32ARRAY).data.d_int32array = ints_.back().data();
    return *this;
  }
  Values& i8array(const std::vector<guint8>& v) {
    bytes_.push_back(std::vector<gint8>(v.begin(), v.end()));
    bytes_.back().push_back(0);
    add(PDB_INT8ARRAY).data.d_int8array = bytes_.back().data();
    return *this;
  }
  std::vector<PlugInParam>& params() { return params_; }

 private:
  PlugInParam& add(int type) {
    PlugInParam p;
    memset(&p, 0, sizeof p);
    p.type = type;
    params_.push_back(p);
    return params_.back();
  }
  std::vector<PlugInParam> params_;
  std::deque<std::string> strings_;
  std::deque<std::vector<gchar*>> pointers_;
  std::deque<std::vector<gint32>> ints_;
  std::deque<std::vector<gint8>> bytes_;
};

// A call of the program: its procedure name and arguments.
struct Call {
  std::string name;
  std::vector<std::string> strings;  // the STRING arguments, in order
  std::vector<gint32> ints;          // the INT32 arguments
  std::vector<guint8> bytes;         // the last INT8ARRAY argument
};

using Reply = std::function<Values(const Call&)>;

inline Values success() { return std::move(Values().status(PDB_SUCCESS)); }

class Run {
 public:
  // Starts the program and the run of the procedure; env holds
  // "NAME=value" settings added to the program's environment.
  Run(const std::string& program, const std::string& procedure, Values args, Reply reply,
      const std::vector<std::string>& env = {})
      : args_(std::move(args)), reply_(std::move(reply)) {
    plugtest::wire_up();
    stderr_path_ = dir_.file("stderr");
    int to_plug[2], to_host[2];
    if (pipe(to_plug) != 0 || pipe(to_host) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_plug[1]);
      close(to_host[0]);
      const int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      std::string rfd = std::to_string(to_plug[0]), wfd = std::to_string(to_host[1]);
      execl(program.c_str(), program.c_str(), "-kesp", rfd.c_str(), wfd.c_str(), "64", "64",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_plug[0]);
    close(to_host[1]);
    read_fd_ = to_host[0];
    write_fd_ = to_plug[1];
    thread_ = std::thread([this, procedure] { serve(procedure); });
  }
  ~Run() { wait(); }

  // Waits for the program's return and its end: the status it returned,
  // or -1 when it broke off.
  int wait() {
    if (thread_.joinable()) thread_.join();
    if (pid_ > 0) {
      int s = 0;
      waitpid(pid_, &s, 0);
      pid_ = -1;
    }
    return status_;
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // The first STRING argument of each call of the procedure name so far, in
  // order ("" for a call without one).
  std::vector<std::string> first_strings(const std::string& name) {
    std::vector<std::string> out;
    for (const Call& c : calls())
      if (c.name == name) out.push_back(c.strings.empty() ? "" : c.strings[0]);
    return out;
  }
  std::string error_output() const { return read_file(stderr_path_); }

 private:
  void serve(std::string procedure) {
    auto channel = [](int fd) {
      GIOChannel* ch = g_io_channel_unix_new(fd);
      g_io_channel_set_encoding(ch, nullptr, nullptr);
      g_io_channel_set_buffered(ch, FALSE);
      return ch;
    };
    GIOChannel* rd = channel(read_fd_);
    GIOChannel* wr = channel(write_fd_);
    // A program that broke off in an earlier run left the wire layer's
    // process-wide error flag set.
    wire_clear_error();
    PlugInConfig config = {3, 64, 64, -1, 1.0, 0, 0, {6, 7, 4, 24}, -1};
    PlugInProcRun run = {procedure.data(), guint32(args_.params().size()), args_.params().data()};
    if (wire_send_config(wr, &config) && wire_send_proc_run(wr, &run)) {
      for (;;) {
        WireMessage msg;
        if (!wire_read_msg(rd, &msg)) break;
        if (msg.type == MSG_PROC_RETURN) {
          auto* ret = static_cast<PlugInProcRun*>(msg.data);
          if (ret->nparams >= 1 && ret->params[0].type == PDB_STATUS)
            status_ = ret->params[0].data.d_status;
          wire_destroy(&msg);
          break;
        }
        if (msg.type != MSG_PROC_RUN) {
          wire_destroy(&msg);
          continue;  // tile or quit messages are not part of these runs
        }
        auto* p = static_cast<PlugInProcRun*>(msg.data);
        Call call;
        call.name = p->name ? p->name : "";
        for (guint32 k = 0; k < p->nparams; k++) {
          const PlugInParam& a = p->params[k];
          if (a.type == PDB_STRING) call.strings.push_back(a.data.d_string ? a.data.d_string : "");
          if (a.type == PDB_INT32) call.ints.push_back(a.data.d_int32);
          if (a.type == PDB_INT8ARRAY && k > 0 && p->params[k - 1].type == PDB_INT32 &&
              a.data.d_int8array) {
            const gint32 n = p->params[k - 1].data.d_int32;
            call.bytes.assign(reinterpret_cast<guint8*>(a.data.d_int8array),
                              reinterpret_cast<guint8*>(a.data.d_int8array) + MAX(n, 0));
          }
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          calls_.push_back(call);
        }
        Values answer = reply_(call);
        PlugInProcRun reply = {p->name, guint32(answer.params().size()), answer.params().data()};
        const bool ok = wire_send_proc_return(wr, &reply);
        wire_destroy(&msg);
        if (!ok) break;
      }
    }
    g_io_channel_unref(rd);
    g_io_channel_unref(wr);
    close(read_fd_);
    close(write_fd_);
  }

  TempDir dir_;
  Values args_;
  Reply reply_;
  std::string stderr_path_;
  pid_t pid_ = -1;
  int read_fd_ = -1, write_fd_ = -1;
  int status_ = -1;
  std::mutex mutex_;
  std::vector<Call> calls_;
  std::thread thread_;
};

}  // namespace scripted
