// Support for the tests of the plug-in programs that needs nothing of the
// editor: PNM files and oracle programs run as children
// (bench/support/pictures.h), and a fake editor that runs a program's "-query" over real pipes and
// collects what it installs.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "bench/support/pictures.h"
#include "pdb/wire/pdb_types.h"
#include "pdb/wire/wire.h"
#include "pdb/wire/wire_messages.h"
#include "tests/support/piped_child.h"

namespace plugtest {

// ---- The fake editor of "-query" ----

struct Installed {
  std::string name, blurb, help, author, copyright, date, menu_path, image_types;
  int type = -1;
  std::vector<std::tuple<int, std::string, std::string>> params, return_vals;
};

inline gboolean query_write(GIOChannel* ch, const guint8* buf, gulong count) {
  int fd = g_io_channel_unix_get_fd(ch);
  while (count > 0) {
    ssize_t n = write(fd, buf, count);
    if (n <= 0) return FALSE;
    buf += n;
    count -= gulong(n);
  }
  return TRUE;
}
inline gboolean query_flush(GIOChannel*) { return TRUE; }

// The wire layer with plain blocking writes, once per process.
inline void wire_up() {
  static bool init = [] {
    wire_messages_init();
    wire_set_writer(query_write);
    wire_set_flusher(query_flush);
    return true;
  }();
  (void)init;
}

// Starts the program with "-query", as the editor does at start-up, and
// reads its messages until it quits. Everything but installs and the quit
// fails the test; with calls, procedure runs (a file handler's
// registration) are answered with success and kept there as "NAME ARG..."
// (strings as they came, other values as numbers).
inline std::vector<Installed> query_program(const std::string& program,
                                            std::vector<std::string>* calls = nullptr) {
  wire_up();
  std::vector<Installed> out;
  PipedChild child;
  if (!piped_child_exec(&child, program, {"-query"})) {
    ADD_FAILURE() << "pipe";
    return out;
  }
  GIOChannel* rd = child.read;
  auto s = [](const gchar* t) { return std::string(t ? t : "(null)"); };
  for (;;) {
    WireMessage msg;
    if (!wire_read_msg(rd, &msg)) {
      ADD_FAILURE() << "the program stopped before its quit";
      break;
    }
    if (msg.type == MSG_QUIT) {
      wire_destroy(&msg);
      break;
    }
    if (msg.type == MSG_PROC_RUN && calls) {
      auto* call = static_cast<PlugInProcRun*>(msg.data);
      std::string line = s(call->name);
      for (guint32 k = 0; k < call->nparams; k++)
        line += " " + (call->params[k].type == PDB_STRING ? s(call->params[k].data.d_string)
                                                          : std::to_string(call->params[k].data.d_int32));
      calls->push_back(line);
      PlugInParam ok;
      memset(&ok, 0, sizeof ok);
      ok.type = PDB_STATUS;
      ok.data.d_status = PDB_SUCCESS;
      PlugInProcRun reply = {call->name, 1, &ok};
      const bool sent = wire_send_proc_return(child.write, &reply);
      wire_destroy(&msg);
      if (!sent) break;
      continue;
    }
    if (msg.type != MSG_PROC_INSTALL) {
      ADD_FAILURE() << "unexpected message " << msg.type;
      wire_destroy(&msg);
      break;
    }
    auto* p = static_cast<PlugInProcInstall*>(msg.data);
    Installed i{s(p->name), s(p->blurb), s(p->help), s(p->author), s(p->copyright), s(p->date),
                s(p->menu_path), s(p->image_types), p->type, {}, {}};
    for (guint32 k = 0; k < p->nparams; k++)
      i.params.emplace_back(p->params[k].type, s(p->params[k].name), s(p->params[k].description));
    for (guint32 k = 0; k < p->nreturn_vals; k++)
      i.return_vals.emplace_back(p->return_vals[k].type, s(p->return_vals[k].name),
                                 s(p->return_vals[k].description));
    out.push_back(i);
    wire_destroy(&msg);
  }
  const int status = piped_child_finish(&child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return out;
}

// Runs one procedure of the program as the editor would (configuration,
// then the run) with the parameters, answering its calls: a drawable is
// 8 x 8 RGB, every other call just succeeds. The names it called go to
// *calls; the status it returned, or -1 when it broke off.
inline int run_procedure(const std::string& program, const char* name,
                         std::vector<PlugInParam> params, std::vector<std::string>* calls) {
  wire_up();
  PipedChild child;
  if (!piped_child_exec(&child, program, {"64", "64"})) return -1;
  GIOChannel* rd = child.read;
  GIOChannel* wr = child.write;
  PlugInConfig config = {3, 64, 64, -1, 1.0, 0, 0, {6, 7, 4, 24}, -1};
  PlugInProcRun run = {const_cast<gchar*>(name), guint32(params.size()), params.data()};
  int status = -1;
  if (wire_send_config(wr, &config) && wire_send_proc_run(wr, &run)) {
    for (;;) {
      WireMessage msg;
      if (!wire_read_msg(rd, &msg)) break;
      if (msg.type == MSG_PROC_RETURN) {
        auto* ret = static_cast<PlugInProcRun*>(msg.data);
        if (ret->nparams >= 1 && ret->params[0].type == PDB_STATUS) status = ret->params[0].data.d_status;
        wire_destroy(&msg);
        break;
      }
      if (msg.type != MSG_PROC_RUN) {
        calls->push_back("message " + std::to_string(msg.type));
        wire_destroy(&msg);
        break;
      }
      auto* call = static_cast<PlugInProcRun*>(msg.data);
      const std::string called = call->name ? call->name : "";
      calls->push_back(called);
      PlugInParam values[2];
      memset(values, 0, sizeof values);
      values[0].type = PDB_STATUS;
      values[0].data.d_status = PDB_SUCCESS;
      values[1].type = PDB_INT32;
      values[1].data.d_int32 = called == "kesp_drawable_bytes" ? 3 : 8;
      const bool one_value = called == "kesp_drawable_width" || called == "kesp_drawable_height" ||
                             called == "kesp_drawable_bytes";
      PlugInProcRun reply = {call->name, guint32(one_value ? 2 : 1), values};
      const bool ok = wire_send_proc_return(wr, &reply);
      wire_destroy(&msg);
      if (!ok) break;
    }
  }
  piped_child_finish(&child);
  return status;
}

inline PlugInParam int_param(int type, gint32 v) {
  PlugInParam p;
  memset(&p, 0, sizeof p);
  p.type = type;
  if (type == PDB_INT8)
    p.data.d_int8 = gint8(v);
  else
    p.data.d_int32 = v;
  return p;
}

}  // namespace plugtest
