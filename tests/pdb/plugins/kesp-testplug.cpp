// A plug-in program for the host's tests and benchmarks, built on kesp116.
//
// KESP_TESTPLUG_MODE selects a misbehaviour for the runs of this start:
//   exit_early    exit as soon as a run arrives
//   hang_run      never answer a run
//   hang_tile     ask to send a tile, then never send it
//   unknown_msg   send a message of type 13
//   huge_length   send a procedure call whose name claims 2^31-1 bytes
//   bad_tile      send a tile one column too narrow
//   short_return  answer with fewer values than declared
//   linger        answer, then stay alive
//   ext_exit      an extension that exits before acknowledging
//   spawn         start a program that holds the pipes, then run normally
//   spawn_hang    start a program that holds the pipes, then never answer
//   install_in_run  install a PLUGIN procedure during a run
//   stray_temp_return  send a temporary procedure's return (three values)
//                 before the run's own return
// The programs started log "grandchild PID".
// KESP_TESTPLUG_LOG names a file that gets its process ID ("pid PID"), the
// argument vector and the open
// descriptors of the process, one per line, what its standard input is
// ("stdin <path>"), the disposition it started with of each signal the
// editor handles ("sig <number> default|ignored|handled") and how many
// signals were blocked ("blocked <count>"), then a line for each run (its
// procedure, run mode and display ID).
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libs/kesp116/kesp116.h"

namespace {

std::string mode() {
  const char* m = getenv("KESP_TESTPLUG_MODE");
  return m ? m : "";
}

void log_start(int argc, char** argv) {
  const char* path = getenv("KESP_TESTPLUG_LOG");
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "pid %d\n", int(getpid()));
  for (int i = 0; i < argc; i++) fprintf(f, "arg %s\n", argv[i]);
  DIR* dir = opendir("/proc/self/fd");
  int own = dir ? dirfd(dir) : -1;
  int fileno_f = fileno(f);
  while (dir) {
    dirent* e = readdir(dir);
    if (!e) break;
    if (e->d_name[0] == '.') continue;
    int fd = atoi(e->d_name);
    if (fd != own && fd != fileno_f) fprintf(f, "fd %d\n", fd);
  }
  if (dir) closedir(dir);
  char target[256];
  ssize_t n = readlink("/proc/self/fd/0", target, sizeof target - 1);
  if (n >= 0) {
    target[n] = '\0';
    fprintf(f, "stdin %s\n", target);
  }
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGBUS, SIGSEGV, SIGPIPE, SIGTERM, SIGFPE,
                  SIGCHLD}) {
    struct sigaction sa;
    sigaction(sig, nullptr, &sa);
    fprintf(f, "sig %d %s\n", sig,
            sa.sa_handler == SIG_DFL   ? "default"
            : sa.sa_handler == SIG_IGN ? "ignored"
                                       : "handled");
  }
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  int nblocked = 0;
  for (int sig = 1; sig < NSIG; sig++)
    if (sigismember(&blocked, sig) == 1) nblocked++;
  fprintf(f, "blocked %d\n", nblocked);
  fclose(f);
}

void raw_int32(guint32 v) {
  GIOChannel* ch = kesp_plug_in_write_channel();
  if (!wire_write_int32(ch, &v, 1) || !wire_flush(ch)) _exit(1);
}

PlugInParam values[8];

PlugInParam status(int s) {
  PlugInParam p;
  p.type = PDB_STATUS;
  p.data.d_status = s;
  return p;
}

void spawn() {
  pid_t child = fork();
  if (child == 0) {
    alarm(60);  // never outlives a test run that went wrong
    pause();
    _exit(0);
  }
  const char* path = getenv("KESP_TESTPLUG_LOG");
  if (FILE* f = path ? fopen(path, "a") : nullptr) {
    fprintf(f, "grandchild %d\n", int(child));
    fclose(f);
  }
}

void misbehave_at_start() {
  std::string m = mode();
  if (m == "spawn" || m == "spawn_hang") spawn();
  if (m == "spawn_hang") pause();
  if (m == "exit_early") _exit(0);
  if (m == "hang_run") pause();
  if (m == "unknown_msg") {
    raw_int32(13);
    pause();
  }
  if (m == "huge_length") {
    raw_int32(MSG_PROC_RUN);
    raw_int32(0x7fffffff);
    pause();
  }
  if (m == "hang_tile") {
    PlugInTileReq req = {-1, 0, 0};
    if (!wire_send_tile_req(kesp_plug_in_write_channel(), &req)) _exit(1);
    pause();
  }
}

// A tile one column narrower than the tile it claims to be.
void send_bad_tile(KespPlugInDrawable* d) {
  GIOChannel* w = kesp_plug_in_write_channel();
  PlugInTileReq req = {-1, 0, 0};
  if (!wire_send_tile_req(w, &req)) _exit(1);
  WireMessage msg;
  if (!wire_read_msg(kesp_plug_in_read_channel(), &msg)) _exit(1);
  wire_destroy(&msg);
  gint32 width = 63, height = 64;
  std::string bytes(size_t(width * height) * d->bpp, '\x55');
  PlugInTileData data = {d->id, 0, 0, gint32(d->bpp), width, height, 0,
                         reinterpret_cast<guint8*>(bytes.data())};
  if (!wire_send_tile_data(w, &data)) _exit(1);
  // The editor closes the pipes now: the read fails.
  (void)wire_read_msg(kesp_plug_in_read_channel(), &msg);
  _exit(1);
}

void invert(gint32 drawable_ID, int* nreturn, PlugInParam** ret) {
  KespPlugInDrawable* d = kesp_drawable_get(drawable_ID);
  if (!d) {
    values[0] = status(PDB_EXECUTION_ERROR);
    *nreturn = 1;
    *ret = values;
    return;
  }
  if (mode() == "bad_tile") send_bad_tile(d);
  for (guint row = 0; row < d->ntile_rows; row++)
    for (guint col = 0; col < d->ntile_cols; col++) {
      KespTile* t = kesp_drawable_get_tile(d, FALSE, gint(row), gint(col));
      kesp_tile_ref(t);
      guint n = t->ewidth * t->eheight * t->bpp;
      // Through a local pointer: a byte store through t->data could change
      // t->data itself, which would keep the loop from being vectorised.
      guchar* p = t->data;
      for (guint i = 0; i < n; i++) p[i] = guchar(255 - p[i]);
      kesp_tile_unref(t, TRUE);
    }
  kesp_drawable_update(d->id, 0, 0, d->width, d->height);
  kesp_drawable_detach(d);
  kesp_displays_flush();
  values[0] = status(PDB_SUCCESS);
  *nreturn = 1;
  *ret = values;
}

void add(std::vector<guchar>& bytes, int v) {
  for (guchar& b : bytes) b = guchar(b + v);
}

// Pixel regions across tile borders, from the drawable into its shadow,
// through a tile cache of four tiles; counts its runs in stored data.
void regions(gint32 drawable_ID) {
  gint32 runs = 0;
  kesp_procedural_db_get_data_checked("plug_in_test_regions", &runs, sizeof runs);
  KespPlugInDrawable* d = kesp_drawable_get(drawable_ID);
  if (!d) _exit(1);
  kesp_tile_cache_set_size(4);
  KespPixelRgn src, dst;
  kesp_pixel_rgn_init(&src, d, 0, 0, int(d->width), int(d->height), FALSE, FALSE);
  kesp_pixel_rgn_init(&dst, d, 0, 0, int(d->width), int(d->height), TRUE, TRUE);
  int bpp = int(d->bpp), w = int(d->width), h = int(d->height);
  std::vector<guchar> rect(size_t(70 * 40 * bpp));
  kesp_pixel_rgn_get_rect(&src, rect.data(), 50, 30, 70, 40);
  add(rect, 1);
  kesp_pixel_rgn_set_rect(&dst, rect.data(), 50, 30, 70, 40);
  std::vector<guchar> col(size_t(h * bpp));
  kesp_pixel_rgn_get_col(&src, col.data(), w - 1, 0, h);
  add(col, 2);
  kesp_pixel_rgn_set_col(&dst, col.data(), w - 1, 0, h);
  std::vector<guchar> row(size_t(w * bpp));
  kesp_pixel_rgn_get_row(&src, row.data(), 0, 5, w);
  add(row, 3);
  kesp_pixel_rgn_set_row(&dst, row.data(), 0, 5, w);
  kesp_drawable_detach(d);
  runs++;
  kesp_procedural_db_set_data("plug_in_test_regions", &runs, sizeof runs);
  values[1].type = PDB_INT32;
  values[1].data.d_int32 = runs;
}

// The declaration of a procedure and the names matching it, as one text.
void describe(const char* name) {
  static std::string text;
  char *blurb, *help, *author, *copyright, *date;
  int type, na, nv;
  PlugInParamDef *args, *vals;
  if (!kesp_procedural_db_proc_info(name, &blurb, &help, &author, &copyright, &date, &type, &na,
                                    &nv, &args, &vals)) {
    text = "unknown";
  } else {
    text = std::string(blurb) + "|" + std::to_string(type);
    for (int i = 0; i < na; i++) text += "|" + std::to_string(args[i].type) + ":" + args[i].name;
    text += "|->";
    for (int i = 0; i < nv; i++) text += "|" + std::to_string(vals[i].type) + ":" + vals[i].name;
    int matches = 0;
    char** names = nullptr;
    kesp_procedural_db_query(name, ".*", ".*", ".*", ".*", ".*", ".*", &matches, &names);
    for (int i = 0; i < matches; i++) text += std::string("|=") + names[i];
    for (int i = 0; i < matches; i++) g_free(names[i]);
    g_free(names);
    for (char* t : {blurb, help, author, copyright, date}) g_free(t);
    for (int i = 0; i < na; i++) g_free(args[i].name), g_free(args[i].description);
    for (int i = 0; i < nv; i++) g_free(vals[i].name), g_free(vals[i].description);
    g_free(args);
    g_free(vals);
  }
  values[1].type = PDB_STRING;
  values[1].data.d_string = const_cast<gchar*>(text.c_str());
}

PlugInParam temp_values[2];
void temp_square(char*, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  gint32 v = nparams > 0 ? params[0].data.d_int32 : 0;
  int n = 0;
  PlugInParam* values = kesp_run_procedure("test_host_record", &n, PDB_INT32, v * v, PDB_END);
  kesp_free_return_values(values, n);
  temp_values[0] = status(PDB_SUCCESS);
  temp_values[1].type = PDB_INT32;
  temp_values[1].data.d_int32 = v * v;
  *nreturn = 2;
  *ret = temp_values;
}

void query() {
  static PlugInParamDef image_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
                                        {PDB_IMAGE, (gchar*)"image", (gchar*)"Input image"},
                                        {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)"Input drawable"}};
  kesp_install_procedure("plug_in_test_invert", "Inverts every pixel", "Test", "kesp", "kesp",
                         "2026", "<Image>/Filters/Test/Invert", "RGB*, GRAY*", PLUGIN, 3, 0,
                         image_args, nullptr);

  static PlugInParamDef echo_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                       {PDB_STRING, (gchar*)"text", (gchar*)""},
                                       {PDB_INT32, (gchar*)"n", (gchar*)""},
                                       {PDB_FLOATARRAY, (gchar*)"values", (gchar*)""},
                                       {PDB_COLOR, (gchar*)"color", (gchar*)""}};
  static PlugInParamDef echo_vals[] = {{PDB_STRING, (gchar*)"text", (gchar*)""},
                                       {PDB_INT32, (gchar*)"n", (gchar*)""},
                                       {PDB_FLOATARRAY, (gchar*)"values", (gchar*)""},
                                       {PDB_COLOR, (gchar*)"color", (gchar*)""}};
  kesp_install_procedure("plug_in_test_echo", "Returns its arguments", "Test", "kesp", "kesp",
                         "2026", nullptr, nullptr, PLUGIN, 5, 4, echo_args, echo_vals);

  static PlugInParamDef call_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                       {PDB_STRING, (gchar*)"procedure", (gchar*)""},
                                       {PDB_INT32, (gchar*)"value", (gchar*)""}};
  static PlugInParamDef int_val[] = {{PDB_INT32, (gchar*)"value", (gchar*)""}};
  kesp_install_procedure("plug_in_test_call", "Calls a procedure of the editor", "Test", "kesp",
                         "kesp", "2026", nullptr, nullptr, PLUGIN, 3, 1, call_args, int_val);

  static PlugInParamDef sleep_args[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                        {PDB_INT32, (gchar*)"ms", (gchar*)""}};
  kesp_install_procedure("plug_in_test_sleep", "Sleeps, then returns its argument", "Test",
                         "kesp", "kesp", "2026", nullptr, nullptr, PLUGIN, 2, 1, sleep_args,
                         int_val);
  kesp_install_procedure("plug_in_test_calls", "Calls an empty procedure n times", "Test", "kesp",
                         "kesp", "2026", nullptr, nullptr, PLUGIN, 2, 0, sleep_args, nullptr);

  static PlugInParamDef name_arg[] = {{PDB_INT32, (gchar*)"run_mode", (gchar*)""},
                                      {PDB_STRING, (gchar*)"procedure", (gchar*)""}};
  static PlugInParamDef text_val[] = {{PDB_STRING, (gchar*)"text", (gchar*)""}};
  kesp_install_procedure("plug_in_test_describe", "Describes a procedure", "Test", "kesp",
                         "kesp", "2026", nullptr, nullptr, PLUGIN, 2, 1, name_arg, text_val);
  kesp_install_procedure("plug_in_test_regions", "Copies regions into the shadow", "Test",
                         "kesp", "kesp", "2026", nullptr, "RGB*", PLUGIN, 3, 1, image_args,
                         int_val);

  kesp_install_procedure("extension_test_ack", "Serves a temporary procedure", "Test", "kesp",
                         "kesp", "2026", nullptr, nullptr, EXTENSION, 0, 0, nullptr, nullptr);
}

void log_run(const char* name, int nparams, PlugInParam* params) {
  const char* path = getenv("KESP_TESTPLUG_LOG");
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "run %s mode %d display %d\n", name ? name : "(null)",
          nparams > 0 ? params[0].data.d_int32 : -1, kesp_display_ID());
  fclose(f);
}

void run(char* name, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  log_run(name, nparams, params);
  misbehave_at_start();
  std::string n = name ? name : "";
  if (mode() == "install_in_run")
    kesp_install_procedure("plug_in_test_late", "Late", "Test", "kesp", "kesp", "2026", nullptr,
                           nullptr, PLUGIN, 0, 0, nullptr, nullptr);
  if (mode() == "stray_temp_return") {
    PlugInParam stray[3] = {status(PDB_SUCCESS), {}, {}};
    stray[1].type = PDB_STRING;
    stray[1].data.d_string = const_cast<gchar*>("stray");
    stray[2].type = PDB_INT32;
    stray[2].data.d_int32 = 999;
    PlugInProcRun reply = {name, 3, stray};
    if (!wire_send_temp_proc_return(kesp_plug_in_write_channel(), &reply)) _exit(1);
  }
  values[0] = status(PDB_SUCCESS);
  *nreturn = 1;
  *ret = values;
  if (n == "plug_in_test_invert" && nparams >= 3) {
    invert(params[2].data.d_drawable, nreturn, ret);
  } else if (n == "plug_in_test_echo" && nparams >= 5) {
    values[1] = params[1];
    values[2] = params[2];
    values[3] = params[3];
    values[4] = params[4];
    *nreturn = mode() == "short_return" ? 2 : 5;
  } else if (n == "plug_in_test_call" && nparams >= 3) {
    int count = 0;
    PlugInParam* r = kesp_run_procedure(params[1].data.d_string, &count, PDB_INT32, 1, PDB_INT32,
                                        params[2].data.d_int32, PDB_END);
    values[0] = status(kesp_return_status(r, count));
    values[1].type = PDB_INT32;
    values[1].data.d_int32 = count > 1 ? r[1].data.d_int32 : -1;
    kesp_free_return_values(r, count);
    *nreturn = 2;
  } else if (n == "plug_in_test_sleep" && nparams >= 2) {
    g_usleep(gulong(params[1].data.d_int32) * 1000);
    values[1] = params[1];
    *nreturn = 2;
  } else if (n == "plug_in_test_calls" && nparams >= 2) {
    for (gint32 i = 0; i < params[1].data.d_int32; i++) {
      int count = 0;
      PlugInParam* values = kesp_run_procedure("test_host_empty", &count, PDB_END);
      kesp_free_return_values(values, count);
    }
  } else if (n == "plug_in_test_regions" && nparams >= 3) {
    regions(params[2].data.d_drawable);
    *nreturn = 2;
  } else if (n == "plug_in_test_describe" && nparams >= 2) {
    describe(params[1].data.d_string);
    *nreturn = 2;
  } else if (n == "extension_test_ack") {
    if (mode() == "ext_exit") _exit(0);
    static PlugInParamDef v[] = {{PDB_INT32, (gchar*)"value", (gchar*)""}};
    kesp_install_temp_proc("test_temp_square", "Squares", "Test", "kesp", "kesp", "2026", nullptr,
                           nullptr, TEMPORARY, 1, 1, v, v, temp_square);
    kesp_extension_ack();
    for (;;) kesp_extension_process(0);
  } else {
    values[0] = status(PDB_CALLING_ERROR);
  }
  if (mode() == "linger") {
    PlugInProcRun reply = {name, guint32(*nreturn), *ret};
    if (!wire_send_proc_return(kesp_plug_in_write_channel(), &reply)) _exit(1);
    pause();
  }
}

}  // namespace

int main(int argc, char** argv) {
  log_start(argc, argv);
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
