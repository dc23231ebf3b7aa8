// A stand-in for the scripting extension, for the shell's tests and
// benchmarks: installs "extension_quill_eval" (run mode INT32, command
// STRING) and evaluates a handful of forms, each a parenthesised list of a
// name and quoted strings or integers:
//   (append-line "PATH" "TEXT")   appends TEXT and a line feed to PATH
//   (procedure-exists "NAME")     succeeds when the editor's database has NAME
//   (kesp-quit N)                 runs the editor's "kesp_quit" with N
//   (exit-now)                    ends the plug-in without an answer
//   (sleep-ms N)                  waits N milliseconds, then succeeds
// Anything else is an execution error, as a script error would be.
// KESP_QUILL_LOG names a file that gets one line per run: the run mode, a
// space and the command text as received.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libs/kesp116/kesp116.h"

namespace {

PlugInParam values[1];

void log_run(int run_mode, const char* command) {
  const char* path = getenv("KESP_QUILL_LOG");
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%d %s\n", run_mode, command);
  fclose(f);
}

// The form's name and its arguments; FALSE when the text is no such form.
bool parse(const char* text, std::string* name, std::vector<std::string>* args) {
  const char* p = text;
  while (g_ascii_isspace(*p)) p++;
  if (*p++ != '(') return false;
  while (*p && *p != ')' && !g_ascii_isspace(*p)) name->push_back(*p++);
  for (;;) {
    while (g_ascii_isspace(*p)) p++;
    if (*p == ')') break;
    if (!*p) return false;
    std::string arg;
    if (*p == '"') {
      for (p++; *p != '"'; p++) {
        if (!*p) return false;
        if (*p == '\\' && p[1]) p++;
        arg.push_back(*p);
      }
      p++;
    } else {
      while (*p && *p != ')' && !g_ascii_isspace(*p)) arg.push_back(*p++);
    }
    args->push_back(arg);
  }
  for (p++; g_ascii_isspace(*p);) p++;
  return !name->empty() && !*p;
}

int evaluate(const char* command) {
  std::string name;
  std::vector<std::string> args;
  if (!parse(command, &name, &args)) return PDB_EXECUTION_ERROR;
  if (name == "exit-now" && args.empty()) _exit(3);
  if (name == "sleep-ms" && args.size() == 1) {
    g_usleep(gulong(atol(args[0].c_str())) * 1000);
    return PDB_SUCCESS;
  }
  if (name == "append-line" && args.size() == 2) {
    FILE* f = fopen(args[0].c_str(), "a");
    if (!f) return PDB_EXECUTION_ERROR;
    bool ok = fprintf(f, "%s\n", args[1].c_str()) >= 0;
    ok = fclose(f) == 0 && ok;
    return ok ? PDB_SUCCESS : PDB_EXECUTION_ERROR;
  }
  if (name == "procedure-exists" && args.size() == 1) {
    char *blurb, *help, *author, *copyright, *date;
    int type, nargs, nvals;
    PlugInParamDef *arg_defs, *val_defs;
    if (!kesp_procedural_db_proc_info(args[0].c_str(), &blurb, &help, &author, &copyright, &date,
                                      &type, &nargs, &nvals, &arg_defs, &val_defs))
      return PDB_EXECUTION_ERROR;
    for (char* t : {blurb, help, author, copyright, date}) g_free(t);
    for (int i = 0; i < nargs; i++) g_free(arg_defs[i].name), g_free(arg_defs[i].description);
    for (int i = 0; i < nvals; i++) g_free(val_defs[i].name), g_free(val_defs[i].description);
    g_free(arg_defs);
    g_free(val_defs);
    return PDB_SUCCESS;
  }
  if (name == "kesp-quit" && args.size() == 1) {
    int n = 0;
    PlugInParam* r = kesp_run_procedure("kesp_quit", &n, PDB_INT32, atoi(args[0].c_str()), PDB_END);
    int status = kesp_return_status(r, n);
    kesp_free_return_values(r, n);
    return status;
  }
  return PDB_EXECUTION_ERROR;
}

void query() {
  static PlugInParamDef args[] = {
      {PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
      {PDB_STRING, (gchar*)"command", (gchar*)"The command to evaluate"}};
  kesp_install_procedure("extension_quill_eval", "Evaluates a command", "Test stand-in", "kesp",
                         "kesp", "2026", nullptr, nullptr, PLUGIN, 2, 0, args, nullptr);
}

void run(char*, int nparams, PlugInParam* params, int* nreturn, PlugInParam** ret) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_CALLING_ERROR;
  if (nparams >= 2 && params[1].data.d_string) {
    log_run(params[0].data.d_int32, params[1].data.d_string);
    values[0].data.d_status = evaluate(params[1].data.d_string);
  }
  *nreturn = 1;
  *ret = values;
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
