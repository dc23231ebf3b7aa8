// Statements of the files that other subsystems own ("pluginrc",
// "parasiterc", "devicerc") and the "plug-in" and "menu-path" statements.
#include <string.h>

#include <string>
#include <vector>

#include "base/check.h"
#include "base/intl.h"
#include "base/kesprc.h"

namespace {
bool take_string(std::string* out) {
  if (!rc_token_take_if(RC_TOKEN_STRING)) return false;
  out->assign(rc_token_value.string, size_t(rc_token_value.integer));
  return true;
}

bool take_number(int32_t* out) {
  if (!rc_token_take_if(RC_TOKEN_NUMBER)) return false;
  *out = rc_token_value.integer;
  return true;
}

bool take_symbol(std::string* out) {
  if (!rc_token_take_if(RC_TOKEN_SYMBOL)) return false;
  *out = rc_token_value.text;
  return true;
}

bool take_close() { return rc_token_take_if(RC_TOKEN_CLOSE); }

// "(" and the symbol name; false leaves the tokens taken so far taken.
bool take_open_keyword(const char* name) {
  return rc_token_take_if(RC_TOKEN_OPEN) && rc_token_take_if(RC_TOKEN_SYMBOL) &&
         strcmp(rc_token_value.text, name) == 0;
}

bool parse_proc_arg(KesprcProcArg* arg) {
  arg->arg_type = -1;
  arg->name.clear();
  arg->description.clear();
  return take_open_keyword("proc-arg") && take_number(&arg->arg_type) &&
         take_string(&arg->name) && take_string(&arg->description) && take_close();
}

// Result of one "proc-def": none follows, one was read, or one began and
// was malformed.
enum ProcDefResult { PROC_DEF_NONE, PROC_DEF_READ, PROC_DEF_BROKEN };

ProcDefResult parse_proc_def(KesprcProcDef* def) {
  if (rc_token_peek() != RC_TOKEN_OPEN) return PROC_DEF_NONE;
  if (!take_open_keyword("proc-def")) return PROC_DEF_BROKEN;
  int32_t n_args = 0, n_values = 0;
  if (!take_string(&def->name) || !take_number(&def->proc_type)) return PROC_DEF_BROKEN;
  for (std::string* s : {&def->blurb, &def->help, &def->author, &def->copyright, &def->date,
                         &def->menu_path, &def->extensions, &def->prefixes, &def->magics,
                         &def->image_types})
    if (!take_string(s)) return PROC_DEF_BROKEN;
  // The counts come from a file: records are added as they are read, so a
  // wrong count costs nothing before the mismatch is found.
  if (!take_number(&n_args) || !take_number(&n_values) || n_args < 0 || n_values < 0)
    return PROC_DEF_BROKEN;
  for (std::vector<KesprcProcArg>* list : {&def->args, &def->values}) {
    int32_t n = (list == &def->args) ? n_args : n_values;
    for (int32_t i = 0; i < n; i++) {
      KesprcProcArg arg;
      if (!parse_proc_arg(&arg)) return PROC_DEF_BROKEN;
      list->push_back(std::move(arg));
    }
  }
  return take_close() ? PROC_DEF_READ : PROC_DEF_BROKEN;
}

// Key text: "<shift>", "<alt>" and "<control>" prefixes, then one character.
void parse_device_accelerator(const char* accelerator, KesprcDeviceKey* key) {
  kesp_return_if_fail(accelerator != NULL);
  kesp_return_if_fail(key != NULL);
  key->keyval = 0;
  key->modifiers = 0;
  static const struct {
    const char* prefix;
    int32_t mask;
  } prefixes[] = {{"<shift>", 1}, {"<alt>", 8}, {"<control>", 4}};
  for (bool found = true; found;) {
    found = false;
    for (const auto& p : prefixes) {
      size_t n = strlen(p.prefix);
      if (strncmp(accelerator, p.prefix, n) == 0) {
        accelerator += n;
        key->modifiers |= p.mask;
        found = true;
      }
    }
  }
  key->keyval = (unsigned char)accelerator[0];
}
}  // namespace

RcParseStatus parse_plug_in(void*, void*) {
  std::string name, menu_path, accelerator;
  if (!take_string(&name)) return RC_PARSE_ERROR;
  bool has_path = take_string(&menu_path);
  bool has_accel = has_path && take_string(&accelerator);
  if (!take_close()) return RC_PARSE_ERROR;
  if (has_path && kesprc_hooks.plug_in_add)
    kesprc_hooks.plug_in_add(g_strdup(name.c_str()), g_strdup(menu_path.c_str()),
                             has_accel ? g_strdup(accelerator.c_str()) : nullptr);
  return RC_PARSE_OK;
}

RcParseStatus parse_menu_path(void*, void*) {
  std::string path, accelerator;
  if (!take_string(&path) || !take_string(&accelerator) || !take_close()) return RC_PARSE_ERROR;
  return RC_PARSE_OK;
}

RcParseStatus parse_plug_in_def(void*, void*) {
  KesprcPlugInDef def;
  if (!take_string(&def.prog)) return RC_PARSE_ERROR;
  auto broken = []() {
    g_message("%s", _("error parsing pluginrc"));
    return RC_PARSE_ERROR;
  };
  if (!take_number(&def.mtime)) return broken();
  for (;;) {
    KesprcProcDef proc;
    ProcDefResult r = parse_proc_def(&proc);
    if (r == PROC_DEF_NONE) break;
    // A definition missing one of its procedures is dropped whole, so the
    // host queries the program again instead of trusting a partial entry.
    if (r == PROC_DEF_BROKEN) return broken();
    proc.prog = def.prog;
    proc.mtime = def.mtime;
    def.procs.push_back(std::move(proc));
  }
  if (!take_close()) return broken();
  if (kesprc_hooks.plug_in_def_add) kesprc_hooks.plug_in_def_add(def);
  return RC_PARSE_OK;
}

// A device statement whose name or colour cannot be kept as written is
// refused whole, like one with an unknown mode or tool: the records are
// keyed by name as a C string, so a NUL would cut the name short (and could
// make it another device's), and the colour is stored in bytes, where 999
// would become 231. The file is then left as it is at exit. The name is
// shown as a report shows a token (rc_token_report_text), a NUL as "\0".
RcParseStatus refuse_device(const std::string& name, const char* reason) {
  std::string shown;
  for (size_t i = 0; i < name.size() && shown.size() <= RC_TOKEN_REPORT_LENGTH; i++)
    shown += name[i] ? std::string(1, name[i]) : std::string("\\0");
  g_message(_("The device \"%s\" is refused: %s."), rc_token_report_text(shown.c_str()).c_str(),
            reason);
  return RC_PARSE_ERROR;
}

RcParseStatus parse_device(void*, void*) {
  std::string name, brush, pattern;
  int mask = 0, mode = 0, tool = 0;
  std::vector<int> axes;
  std::vector<KesprcDeviceKey> keys;
  guchar fg[3] = {0, 0, 0};

  if (!take_string(&name)) return RC_PARSE_ERROR;
  if (name.find('\0') != std::string::npos)
    return refuse_device(name, _("its name holds a NUL byte"));
  while (rc_token_peek() == RC_TOKEN_OPEN) {
    rc_token_take();
    std::string part;
    if (!take_symbol(&part)) return RC_PARSE_ERROR;
    if (part == "mode") {
      std::string s;
      if (!take_symbol(&s)) return RC_PARSE_ERROR;
      if (s == "disabled") mode = 0;
      else if (s == "screen") mode = 1;
      else if (s == "window") mode = 2;
      else return RC_PARSE_ERROR;
      mask |= DEVICE_MODE;
    } else if (part == "axes") {
      static const char* const uses[] = {"ignore", "x",     "y",    "pressure",
                                         "xtilt",  "ytilt", "wheel"};
      int32_t n;
      if (!take_number(&n) || n < 0 || n > KESPRC_DEVICE_MAX_COUNT) return RC_PARSE_ERROR;
      axes.clear();
      for (int32_t i = 0; i < n; i++) {
        std::string s;
        if (!take_symbol(&s)) return RC_PARSE_ERROR;
        int use = 0;
        while (use < 7 && s != uses[use]) use++;
        if (use == 7) return RC_PARSE_ERROR;
        axes.push_back(use);
      }
      mask |= DEVICE_AXES;
    } else if (part == "keys") {
      int32_t n;
      if (!take_number(&n) || n < 0 || n > KESPRC_DEVICE_MAX_COUNT) return RC_PARSE_ERROR;
      keys.clear();
      for (int32_t i = 0; i < n; i++) {
        std::string s;
        if (!take_string(&s)) return RC_PARSE_ERROR;
        KesprcDeviceKey key;
        parse_device_accelerator(s.c_str(), &key);
        keys.push_back(key);
      }
      mask |= DEVICE_KEYS;
    } else if (part == "brush" || part == "pattern") {
      if (!take_string(part == "brush" ? &brush : &pattern)) return RC_PARSE_ERROR;
      mask |= part == "brush" ? DEVICE_BRUSH : DEVICE_PATTERN;
    } else if (part == "tool") {
      std::string s;
      if (!take_string(&s)) return RC_PARSE_ERROR;
      int row = -1;
      for (int i = 0; i <= 24 && kesprc_hooks.tool_name && row < 0; i++) {
        const char* tool_name = kesprc_hooks.tool_name(i);
        if (tool_name && s == tool_name) row = i;
      }
      if (row < 0) return RC_PARSE_ERROR;
      tool = row;
      mask |= DEVICE_TOOL;
    } else if (part == "foreground") {
      for (guchar& c : fg) {
        int32_t v;
        if (!take_number(&v)) return RC_PARSE_ERROR;
        // A number beyond 32 bits reads as the largest one: refused too.
        if (v < 0 || v > 255)
          return refuse_device(name, _("a foreground value lies outside 0 to 255"));
        c = guchar(v);
      }
      mask |= DEVICE_FOREGROUND;
    } else {
      return RC_PARSE_ERROR;
    }
    if (!take_close()) return RC_PARSE_ERROR;
  }
  if (!take_close()) return RC_PARSE_ERROR;
  if (kesprc_hooks.devices_rc_update)
    kesprc_hooks.devices_rc_update(
        name.c_str(), mask, mode, int(axes.size()), axes.empty() ? nullptr : axes.data(),
        int(keys.size()), keys.empty() ? nullptr : keys.data(),
        (mask & DEVICE_BRUSH) ? brush.c_str() : nullptr, tool, fg[0], fg[1], fg[2],
        (mask & DEVICE_PATTERN) ? pattern.c_str() : nullptr);
  return RC_PARSE_OK;
}

RcParseStatus parse_parasite(void*, void*) {
  if (rc_token_take() != RC_TOKEN_STRING) return RC_PARSE_ERROR;
  std::string name = rc_token_value.string;
  int32_t flags = (rc_token_take() == RC_TOKEN_NUMBER) ? rc_token_value.integer : 0;
  if (rc_token_take() != RC_TOKEN_STRING) return RC_PARSE_ERROR;
  if (kesprc_hooks.parasite_attach)
    kesprc_hooks.parasite_attach(name.c_str(), flags, rc_token_value.integer,
                                 rc_token_value.string);
  if (rc_token_take() != RC_TOKEN_CLOSE) return RC_PARSE_ERROR;
  return RC_PARSE_OK;
}
