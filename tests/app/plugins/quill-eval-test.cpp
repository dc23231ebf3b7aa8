// A stand-in for the scripting extension, for the shell's tests and
// benchmarks: installs "extension_quill_eval" (run mode INT32, command
// STRING) and evaluates a handful of forms, each a parenthesised list of a
// name and quoted strings or integers:
//   (append-line "PATH" "TEXT")   appends TEXT and a line feed to PATH
//   (procedure-exists "NAME")     succeeds when the editor's database has NAME
//   (kesp-quit N)                 runs the editor's "kesp_quit" with N
//   (exit-now)                    ends the plug-in without an answer
//   (sleep-ms N)                  waits N milliseconds, then succeeds
//   (pdb-calls "PATH" "CALL"...)  runs each CALL through the editor's database
//                                 and appends a line per call to PATH (below)
// Anything else is an execution error, as a script error would be.
// A CALL is "[VAR=]NAME ARG...": each ARG is converted to the type the
// procedure declares in its place (integers and IDs, FLOATs, 'TEXT' for a
// STRING, hex digits for an INT8ARRAY, numbers between commas for a
// FLOATARRAY, $VAR for a value kept earlier), and fewer ARGs than declared
// are sent as they are. Its line reads "NAME STATUS VALUE...", arrays of
// bytes in hex, of floats between commas; VAR= keeps the first value.
// KESP_QUILL_LOG names a file that gets one line per run: the run mode, a
// space and the command text as received.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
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

// One CALL of pdb-calls: its result line, or "" when NAME is unknown.
std::string pdb_call(const std::string& call, std::map<std::string, int>* vars) {
  gchar** words = g_strsplit_set(call.c_str(), " ", -1);
  std::vector<std::string> tokens;
  for (gchar** w = words; *w; w++)
    if (**w) tokens.push_back(*w);
  g_strfreev(words);
  if (tokens.empty()) return "";
  std::string var, name = tokens[0];
  if (size_t eq = name.find('='); eq != std::string::npos) {
    var = name.substr(0, eq);
    name = name.substr(eq + 1);
  }
  char *blurb, *help, *author, *copyright, *date;
  int type, nargs, nvals;
  PlugInParamDef *arg_defs, *val_defs;
  if (!kesp_procedural_db_proc_info(name.c_str(), &blurb, &help, &author, &copyright, &date,
                                    &type, &nargs, &nvals, &arg_defs, &val_defs))
    return "";
  const int n = MIN(nargs, int(tokens.size()) - 1);
  std::vector<PlugInParam> params(size_t(MAX(n, 1)));
  std::vector<std::string> texts(size_t(MAX(n, 1)));
  std::vector<std::vector<guint8>> bytes(size_t(MAX(n, 1)));
  std::vector<std::vector<double>> reals(size_t(MAX(n, 1)));
  for (int i = 0; i < n; i++) {
    std::string t = tokens[size_t(i) + 1];
    if (t[0] == '$') t = std::to_string((*vars)[t.substr(1)]);
    params[size_t(i)].type = arg_defs[i].type;
    switch (arg_defs[i].type) {
      case PDB_FLOAT:
        params[size_t(i)].data.d_float = g_ascii_strtod(t.c_str(), nullptr);
        break;
      case PDB_STRING:
        texts[size_t(i)] = t.size() >= 2 && t[0] == '\'' ? t.substr(1, t.size() - 2) : t;
        params[size_t(i)].data.d_string = texts[size_t(i)].data();
        break;
      case PDB_INT8ARRAY:
        for (size_t k = 0; k + 1 < t.size(); k += 2)
          bytes[size_t(i)].push_back(guint8(strtol(t.substr(k, 2).c_str(), nullptr, 16)));
        params[size_t(i)].data.d_int8array = reinterpret_cast<gint8*>(bytes[size_t(i)].data());
        break;
      case PDB_FLOATARRAY: {
        gchar** numbers = g_strsplit(t.c_str(), ",", -1);
        for (gchar** w = numbers; *w; w++) reals[size_t(i)].push_back(g_ascii_strtod(*w, nullptr));
        g_strfreev(numbers);
        params[size_t(i)].data.d_floatarray = reals[size_t(i)].data();
        break;
      }
      default:
        params[size_t(i)].data.d_int32 = atoi(t.c_str());
        break;
    }
  }
  for (char* t : {blurb, help, author, copyright, date}) g_free(t);
  for (int i = 0; i < nargs; i++) g_free(arg_defs[i].name), g_free(arg_defs[i].description);
  for (int i = 0; i < nvals; i++) g_free(val_defs[i].name), g_free(val_defs[i].description);
  g_free(arg_defs);
  g_free(val_defs);

  int nreturn = 0;
  PlugInParam* r = kesp_run_procedure2(name.c_str(), &nreturn, n, params.data());
  std::string line = name + " " + std::to_string(kesp_return_status(r, nreturn));
  for (int i = 1; i < nreturn; i++) {
    const PlugInParam& v = r[i];
    line += " ";
    if (v.type == PDB_FLOAT) {
      char buf[G_ASCII_DTOSTR_BUF_SIZE];
      line += g_ascii_dtostr(buf, sizeof buf, v.data.d_float);
    } else if (v.type == PDB_STRING) {
      line += std::string("'") + (v.data.d_string ? v.data.d_string : "") + "'";
    } else if (v.type == PDB_FLOATARRAY) {
      const int count = i > 1 ? r[i - 1].data.d_int32 : 0;
      for (int k = 0; k < count; k++) {
        char buf[G_ASCII_DTOSTR_BUF_SIZE];
        line += (k ? "," : "") + std::string(g_ascii_dtostr(buf, sizeof buf, v.data.d_floatarray[k]));
      }
    } else if (v.type == PDB_INT8ARRAY) {
      const int count = i > 1 ? r[i - 1].data.d_int32 : 0;
      for (int k = 0; k < count; k++) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", guint8(v.data.d_int8array[k]));
        line += hex;
      }
    } else {
      line += std::to_string(v.data.d_int32);
    }
  }
  if (!var.empty() && nreturn > 1) (*vars)[var] = r[1].data.d_int32;
  kesp_free_return_values(r, nreturn);
  return line;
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
  if (name == "pdb-calls" && !args.empty()) {
    std::map<std::string, int> vars;
    FILE* f = fopen(args[0].c_str(), "a");
    if (!f) return PDB_EXECUTION_ERROR;
    bool ok = true;
    for (size_t i = 1; i < args.size(); i++) {
      std::string line = pdb_call(args[i], &vars);
      ok = fprintf(f, "%s\n", line.empty() ? ("unknown " + args[i]).c_str() : line.c_str()) >= 0 && ok;
    }
    ok = fclose(f) == 0 && ok;
    return ok ? PDB_SUCCESS : PDB_EXECUTION_ERROR;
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
