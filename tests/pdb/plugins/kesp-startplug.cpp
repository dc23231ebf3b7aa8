// A plug-in program for the start-up, menu and progress tests, built on
// kesp116. What it installs is named after its own base name B:
//   plug_in_B           <Image>/Filters/Start/B, "RGB*", run mode, image, drawable
//   plug_in_B_tool      <Toolbox>/Xtns/B tool, run mode only
//   plug_in_B_nomenu    no menu path
//   plug_in_B_progress  no menu path; run mode, mode (0: update before init,
//                       then init and update; 1: init, then wait to be ended;
//                       2: init alone)
//   file_B_load         <Load>/B, registered as a load handler with a magic
//   file_B_save         <Save>/B, "RGB*", registered as a save handler
//   file_B_bare         <Load>/B bare, never registered
//   extension_B         no arguments: installs temp_B (<Toolbox>/Xtns/temp B,
//                       run mode and a value), acknowledges, serves it
//   extension_B_args    <Toolbox>/Xtns/B ext, run mode: never started at start-up
// The environment (inherited by every copy):
//   KESP_STARTPLUG_LOG      a file that gets one line per query, run and
//                           temporary run ("query B", "run NAME ARGS...",
//                           "temp NAME VALUE")
//   KESP_STARTPLUG_HANG     base names (separated by commas) whose query
//                           never ends
//   KESP_STARTPLUG_HALF     a base name whose query stops in the middle of
//                           a message
//   KESP_STARTPLUG_FORK     a base name whose query starts a program that
//                           holds the pipes ("grandchild PID" in the log),
//                           then ends after its first procedure
//   KESP_STARTPLUG_NOACK    set: the extension never acknowledges
//   KESP_STARTPLUG_DIE      a base name whose query ends after its first
//                           procedure, without a word to the editor
//   KESP_STARTPLUG_BADNAME  set: also installs a name holding a quote
//   KESP_STARTPLUG_EXT_EXIT set: the extension exits before acknowledging
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "libs/kesp116/kesp116.h"

namespace {

std::string base;

bool named(const char* variable) {
  const char* v = getenv(variable);
  if (!v) return false;
  std::string list = std::string(",") + v + ",";
  return list.find("," + base + ",") != std::string::npos;
}

void log_line(const std::string& line) {
  const char* path = getenv("KESP_STARTPLUG_LOG");
  if (!path) return;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  std::string l = line + "\n";
  ssize_t ignored = write(fd, l.data(), l.size());
  (void)ignored;
  close(fd);
}

PlugInParam values[4];

PlugInParam status(int s) {
  PlugInParam p;
  p.type = PDB_STATUS;
  p.data.d_status = s;
  return p;
}

void temp_run(char* name, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  std::string line = std::string("temp ") + name;
  for (int i = 0; i < nparams; i++) line += " " + std::to_string(params[i].data.d_int32);
  log_line(line);
  values[0] = status(PDB_SUCCESS);
  *nreturn = 1;
  *ret = values;
}

#define S(x) const_cast<gchar*>(x)

void query() {
  log_line("query " + base);
  if (named("KESP_STARTPLUG_HANG")) pause();
  if (named("KESP_STARTPLUG_HALF")) {
    // The type of an install message and half of its first length.
    const unsigned char half[] = {0, 0, 0, MSG_PROC_INSTALL, 0, 0};
    ssize_t ignored = write(g_io_channel_unix_get_fd(kesp_plug_in_write_channel()), half,
                            sizeof half);
    (void)ignored;
    pause();
  }
  static PlugInParamDef image_args[] = {{PDB_INT32, S("run_mode"), S("")},
                                        {PDB_IMAGE, S("image"), S("")},
                                        {PDB_DRAWABLE, S("drawable"), S("")}};
  static PlugInParamDef run_mode[] = {{PDB_INT32, S("run_mode"), S("")}};
  static PlugInParamDef progress_args[] = {{PDB_INT32, S("run_mode"), S("")},
                                           {PDB_INT32, S("mode"), S("")}};
  static PlugInParamDef load_args[] = {{PDB_INT32, S("run_mode"), S("")},
                                       {PDB_STRING, S("filename"), S("")},
                                       {PDB_STRING, S("raw_filename"), S("")}};
  static PlugInParamDef load_vals[] = {{PDB_IMAGE, S("image"), S("")}};
  static PlugInParamDef save_args[] = {{PDB_INT32, S("run_mode"), S("")},
                                       {PDB_IMAGE, S("image"), S("")},
                                       {PDB_DRAWABLE, S("drawable"), S("")},
                                       {PDB_STRING, S("filename"), S("")},
                                       {PDB_STRING, S("raw_filename"), S("")}};
  const std::string b = base;
  auto install = [](const std::string& name, const std::string& menu, const char* types, int type,
                    int nargs, PlugInParamDef* args, int nvals, PlugInParamDef* vals) {
    kesp_install_procedure(name.c_str(), "Start-up test", "Start-up test", "kesp", "kesp", "2026",
                           menu.empty() ? nullptr : menu.c_str(), types, type, nargs, nvals, args,
                           vals);
  };
  install("plug_in_" + b, "<Image>/Filters/Start/" + b, "RGB*", PLUGIN, 3, image_args, 0, nullptr);
  if (getenv("KESP_STARTPLUG_DIE") && base == getenv("KESP_STARTPLUG_DIE")) _exit(1);
  if (named("KESP_STARTPLUG_FORK")) {
    if (!wire_flush(kesp_plug_in_write_channel())) _exit(1);
    pid_t child = fork();
    if (child == 0) {
      alarm(60);  // never outlives a test run that went wrong
      pause();
      _exit(0);
    }
    log_line("grandchild " + std::to_string(child));
    _exit(0);
  }
  install("plug_in_" + b + "_tool", "<Toolbox>/Xtns/" + b + " tool", nullptr, PLUGIN, 1, run_mode,
          0, nullptr);
  install("plug_in_" + b + "_nomenu", "", nullptr, PLUGIN, 1, run_mode, 0, nullptr);
  install("plug_in_" + b + "_progress", "", nullptr, PLUGIN, 2, progress_args, 0, nullptr);
  install("file_" + b + "_load", "<Load>/" + b, nullptr, PLUGIN, 3, load_args, 1, load_vals);
  install("file_" + b + "_save", "<Save>/" + b, "RGB*", PLUGIN, 5, save_args, 0, nullptr);
  install("file_" + b + "_bare", "<Load>/" + b + " bare", nullptr, PLUGIN, 3, load_args, 1,
          load_vals);
  install("extension_" + b, "", nullptr, EXTENSION, 0, nullptr, 0, nullptr);
  install("extension_" + b + "_args", "<Toolbox>/Xtns/" + b + " ext", nullptr, EXTENSION, 1,
          run_mode, 0, nullptr);
  if (getenv("KESP_STARTPLUG_BADNAME"))
    install("plug_in_" + b + "\"bad", "", nullptr, PLUGIN, 1, run_mode, 0, nullptr);
  kesp_register_magic_load_handler(("file_" + b + "_load").c_str(), b.c_str(), "",
                                   "0,string,KESP");
  kesp_register_save_handler(("file_" + b + "_save").c_str(), b.c_str(), "");
}

void run(char* name, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  std::string n = name ? name : "";
  std::string line = "run " + n;
  for (int i = 0; i < nparams; i++) line += " " + std::to_string(params[i].data.d_int32);
  log_line(line);
  values[0] = status(PDB_SUCCESS);
  *nreturn = 1;
  *ret = values;
  if (n == "extension_" + base) {
    if (getenv("KESP_STARTPLUG_EXT_EXIT")) _exit(0);
    if (getenv("KESP_STARTPLUG_NOACK")) pause();
    static PlugInParamDef args[] = {{PDB_INT32, S("run_mode"), S("")},
                                    {PDB_INT32, S("value"), S("")}};
    kesp_install_temp_proc(("temp_" + base).c_str(), "Temporary", "Temporary", "kesp", "kesp",
                           "2026", ("<Toolbox>/Xtns/temp " + base).c_str(), nullptr, TEMPORARY, 2,
                           0, args, nullptr, temp_run);
    kesp_extension_ack();
    for (;;) kesp_extension_process(0);
  } else if (n == "plug_in_" + base + "_progress" && nparams >= 2) {
    if (params[1].data.d_int32 == 0) {
      kesp_progress_update(0.5);
      kesp_progress_init("Working");
      kesp_progress_update(0.25);
    } else if (params[1].data.d_int32 == 2) {
      kesp_progress_init("Shown");
    } else {
      kesp_progress_init("Waiting");
      pause();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* slash = strrchr(argv[0], '/');
  base = slash ? slash + 1 : argv[0];
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
