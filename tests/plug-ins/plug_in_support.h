// Support for the tests of the plug-in programs that needs nothing of the
// editor: PNM files, oracle programs run as children (vips, ImageMagick),
// and a fake editor that runs a program's "-query" over real pipes and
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

#include "pdb/wire/pdb_types.h"
#include "pdb/wire/wire.h"
#include "pdb/wire/wire_messages.h"
#include "tests/support/piped_child.h"

namespace plugtest {

struct Picture {
  int width = 0, height = 0, bpp = 0;  // bpp 1 (PGM) or 3 (PPM)
  std::vector<uint8_t> pixels;
  uint8_t& at(int x, int y, int c) {
    return pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(bpp) + size_t(c)];
  }
  uint8_t at(int x, int y, int c) const {
    return pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(bpp) + size_t(c)];
  }
};

inline bool write_pnm(const std::string& path, const Picture& p) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P%d\n%d %d\n255\n", p.bpp == 1 ? 5 : 6, p.width, p.height);
  bool ok = fwrite(p.pixels.data(), 1, p.pixels.size(), f) == p.pixels.size();
  return fclose(f) == 0 && ok;
}

// Reads a binary PGM or PPM of maxval 255 (comment lines allowed); width 0
// when it cannot.
inline Picture read_pnm(const std::string& path) {
  Picture p;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return p;
  // The four header numbers, skipping comments.
  auto number = [f](int* v) {
    int ch;
    while ((ch = fgetc(f)) != EOF) {
      if (ch == '#') {
        while ((ch = fgetc(f)) != EOF && ch != '\n') {
        }
      } else if (!g_ascii_isspace(ch)) {
        ungetc(ch, f);
        return fscanf(f, "%d", v) == 1;
      }
    }
    return false;
  };
  int kind = 0, w = 0, h = 0, maxval = 0;
  if (fgetc(f) == 'P' && fscanf(f, "%d", &kind) == 1 && number(&w) && number(&h) &&
      number(&maxval) && (kind == 5 || kind == 6) && maxval == 255 && fgetc(f) != EOF) {
    p.bpp = kind == 5 ? 1 : 3;
    p.pixels.resize(size_t(w) * size_t(h) * size_t(p.bpp));
    if (fread(p.pixels.data(), 1, p.pixels.size(), f) == p.pixels.size()) {
      p.width = w;
      p.height = h;
    }
  }
  fclose(f);
  return p;
}

// Reads a float PFM ("Pf" gray, "PF" colour, little-endian, rows from
// the top as vips writes them) as bytes, each value rounded to the nearest level and clamped.
inline Picture read_pfm_rounded(const std::string& path) {
  Picture p;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return p;
  char kind = 0;
  int w = 0, h = 0;
  double scale = 0;
  if (fgetc(f) == 'P' && (kind = char(fgetc(f))) && (kind == 'f' || kind == 'F')) {
    // Skip a comment line that vips writes after the magic.
    int ch = fgetc(f);
    while (ch != EOF && g_ascii_isspace(ch)) ch = fgetc(f);
    if (ch == '#')
      while ((ch = fgetc(f)) != EOF && ch != '\n') {
      }
    else
      ungetc(ch, f);
    if (fscanf(f, "%d %d %lf", &w, &h, &scale) == 3 && scale < 0 && fgetc(f) != EOF) {
      const int bpp = kind == 'f' ? 1 : 3;
      std::vector<float> v(size_t(w) * size_t(h) * size_t(bpp));
      if (fread(v.data(), sizeof(float), v.size(), f) == v.size()) {
        p = Picture{w, h, bpp, std::vector<uint8_t>(v.size())};
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w * bpp; x++) {
            const double value = std::round(v[size_t(y) * size_t(w * bpp) + size_t(x)]);
            p.pixels[size_t(y) * size_t(w * bpp) + size_t(x)] =
                uint8_t(std::clamp(value, 0.0, 255.0));
          }
      }
    }
  }
  fclose(f);
  return p;
}

// Runs a program with an argument vector (no shell); its exit status, or
// -1 when it could not run or was killed. Output goes to *output.
inline int run_tool(std::vector<std::string> args, std::string* output = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char *out = nullptr, *err = nullptr;
  int status = -1;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    &err, &status, &error)) {
    g_clear_error(&error);
    return -1;
  }
  if (output) *output = std::string(out ? out : "") + (err ? err : "");
  g_free(out);
  g_free(err);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A test picture with smooth areas, edges and noise.
inline Picture photo(int width, int height, int bpp, unsigned seed = 7) {
  Picture p{width, height, bpp, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(bpp))};
  unsigned s = seed;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < bpp; c++) {
        s = s * 1103515245u + 12345u;
        int v = ((x * (3 + c)) ^ (y * 5)) & 127;
        if ((x / 16 + y / 12) % 2) v += 100;
        v += int((s >> 16) % 24);
        p.at(x, y, c) = uint8_t(std::min(v, 255));
      }
  return p;
}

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
