#include "base/kesprc.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>

#include "base/errors.h"
#include "base/file_read.h"
#include "base/flags.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "base/startup_status.h"

#define S(x) static_cast<void*>(&(x))

const KesprcKeyword kesprc_keywords[] = {
    {"temp-path", RC_VALUE_PATH, S(temp_path), nullptr},
    {"swap-path", RC_VALUE_PATH, S(swap_path), nullptr},
    {"brush-path", RC_VALUE_PATH, S(brush_path), nullptr},
    {"pattern-path", RC_VALUE_PATH, S(pattern_path), nullptr},
    {"plug-in-path", RC_VALUE_PATH, S(plug_in_path), nullptr},
    {"palette-path", RC_VALUE_PATH, S(palette_path), nullptr},
    {"gradient-path", RC_VALUE_PATH, S(gradient_path), nullptr},
    {"pluginrc-path", RC_VALUE_PATH, S(pluginrc_path), nullptr},
    {"module-path", RC_VALUE_PATH, S(module_path), nullptr},
    {"default-brush", RC_VALUE_STRING, S(default_brush), nullptr},
    {"default-pattern", RC_VALUE_STRING, S(default_pattern), nullptr},
    {"default-palette", RC_VALUE_STRING, S(default_palette), nullptr},
    {"default-gradient", RC_VALUE_STRING, S(default_gradient), nullptr},
    {"gamma-correction", RC_VALUE_DOUBLE, S(gamma_val), nullptr},
    {"color-cube", RC_VALUE_COLOR_CUBE, nullptr, nullptr},
    {"tile-cache-size", RC_VALUE_MEM_SIZE, S(tile_cache_size), nullptr},
    {"marching-ants-speed", RC_VALUE_INT, S(marching_speed), nullptr},
    {"last-opened-size", RC_VALUE_INT, S(last_opened_size), nullptr},
    {"undo-levels", RC_VALUE_INT, S(levels_of_undo), nullptr},
    {"transparency-type", RC_VALUE_INT, S(transparency_type), nullptr},
    {"perfect-mouse", RC_VALUE_BOOLEAN, S(perfectmouse), nullptr},
    {"transparency-size", RC_VALUE_INT, S(transparency_size), nullptr},
    {"install-colormap", RC_VALUE_BOOLEAN, S(install_cmap), nullptr},
    {"colormap-cycling", RC_VALUE_BOOLEAN, S(cycled_marching_ants), nullptr},
    {"default-threshold", RC_VALUE_INT, S(default_threshold), nullptr},
    {"stingy-memory-use", RC_VALUE_BOOLEAN, S(stingy_memory_use), nullptr},
    {"allow-resize-windows", RC_VALUE_BOOLEAN, S(allow_resize_windows), nullptr},
    {"dont-allow-resize-windows", RC_VALUE_BOOLEAN, nullptr, S(allow_resize_windows)},
    {"cursor-updating", RC_VALUE_BOOLEAN, nullptr, S(no_cursor_updating)},
    {"no-cursor-updating", RC_VALUE_BOOLEAN, S(no_cursor_updating), nullptr},
    {"preview-size", RC_VALUE_PREVIEW_SIZE, nullptr, nullptr},
    {"show-rulers", RC_VALUE_BOOLEAN, S(show_rulers), nullptr},
    {"dont-show-rulers", RC_VALUE_BOOLEAN, nullptr, S(show_rulers)},
    {"show-statusbar", RC_VALUE_BOOLEAN, S(show_statusbar), nullptr},
    {"dont-show-statusbar", RC_VALUE_BOOLEAN, nullptr, S(show_statusbar)},
    {"default-units", RC_VALUE_UNITS, S(default_units), nullptr},
    {"auto-save", RC_VALUE_BOOLEAN, S(auto_save), nullptr},
    {"dont-auto-save", RC_VALUE_BOOLEAN, nullptr, S(auto_save)},
    {"cubic-interpolation", RC_VALUE_BOOLEAN, S(cubic_interpolation), nullptr},
    {"confirm-on-close", RC_VALUE_BOOLEAN, S(confirm_on_close), nullptr},
    {"dont-confirm-on-close", RC_VALUE_BOOLEAN, nullptr, S(confirm_on_close)},
    {"save-session-info", RC_VALUE_BOOLEAN, S(save_session_info), nullptr},
    {"dont-save-session-info", RC_VALUE_BOOLEAN, nullptr, S(save_session_info)},
    {"save-device-status", RC_VALUE_BOOLEAN, S(save_device_status), nullptr},
    {"dont-save-device-status", RC_VALUE_BOOLEAN, nullptr, S(save_device_status)},
    {"always-restore-session", RC_VALUE_BOOLEAN, S(always_restore_session), nullptr},
    {"show-tips", RC_VALUE_BOOLEAN, S(show_tips), nullptr},
    {"dont-show-tips", RC_VALUE_BOOLEAN, nullptr, S(show_tips)},
    {"last-tip-shown", RC_VALUE_INT, S(last_tip), nullptr},
    {"show-tool-tips", RC_VALUE_BOOLEAN, S(show_tool_tips), nullptr},
    {"dont-show-tool-tips", RC_VALUE_BOOLEAN, nullptr, S(show_tool_tips)},
    {"default-image-size", RC_VALUE_POSITION, S(default_width), S(default_height)},
    {"default-image-type", RC_VALUE_IMAGE_TYPE, S(default_type), nullptr},
    {"default-xresolution", RC_VALUE_DOUBLE, S(default_xresolution), nullptr},
    {"default-yresolution", RC_VALUE_DOUBLE, S(default_yresolution), nullptr},
    {"default-resolution-units", RC_VALUE_UNITS, S(default_resolution_units), nullptr},
    {"plug-in", RC_VALUE_PLUG_IN, nullptr, nullptr},
    {"plug-in-def", RC_VALUE_PLUG_IN_DEF, nullptr, nullptr},
    {"menu-path", RC_VALUE_MENU_PATH, nullptr, nullptr},
    {"device", RC_VALUE_DEVICE, nullptr, nullptr},
    {"session-info", RC_VALUE_SESSION_INFO, nullptr, nullptr},
    {"unit-info", RC_VALUE_UNIT_INFO, nullptr, nullptr},
    {"monitor-xresolution", RC_VALUE_DOUBLE, S(monitor_xres), nullptr},
    {"monitor-yresolution", RC_VALUE_DOUBLE, S(monitor_yres), nullptr},
    {"num-processors", RC_VALUE_INT, S(num_processors), nullptr},
    {"image-title-format", RC_VALUE_STRING, S(image_title_format), nullptr},
    {"parasite", RC_VALUE_PARASITE, nullptr, nullptr},
    {"global-paint-options", RC_VALUE_BOOLEAN, S(global_paint_options), nullptr},
    {"show-indicators", RC_VALUE_BOOLEAN, S(show_indicators), nullptr},
    {"dont-show-indicators", RC_VALUE_BOOLEAN, nullptr, S(show_indicators)},
    {"no-global-paint-options", RC_VALUE_BOOLEAN, nullptr, S(global_paint_options)},
    {"module-load-inhibit", RC_VALUE_STRING, S(module_db_load_inhibit), nullptr},
    {"max-new-image-size", RC_VALUE_MEM_SIZE, S(max_new_image_size), nullptr},
    {"thumbnail-mode", RC_VALUE_INT, S(thumbnail_mode), nullptr},
};
const int kesprc_n_keywords = int(G_N_ELEMENTS(kesprc_keywords));

#undef S

KesprcStatementHooks kesprc_hooks;

namespace {
// Kept for the whole run and never destroyed, so the strings stay reachable
// at exit.
std::vector<KesprcToken>& tokens = *new std::vector<KesprcToken>;
// Name -> position of the first token of that name, so that a file of many
// token statements is read in linear time.
std::unordered_map<std::string, size_t>& token_index =
    *new std::unordered_map<std::string, size_t>;
KesprcReferenceFailure reference_failure = nullptr;
char* system_file = nullptr;

// Deeper than this, a token's value refers back to itself.
constexpr int kMaxReferenceDepth = 64;

RcParseStatus expect_close() {
  return rc_token_take_if(RC_TOKEN_CLOSE) ? RC_PARSE_OK : RC_PARSE_ERROR;
}

const KesprcKeyword* find_keyword(const char* name) {
  for (int i = 0; i < kesprc_n_keywords; i++)
    if (strcmp(kesprc_keywords[i].name, name) == 0) return &kesprc_keywords[i];
  return nullptr;
}

void report_reference_failure(const char* message) {
  if (reference_failure)
    reference_failure(message);
  else
    kesp_terminate("%s", message);
}
}  // namespace

// ---- tokens

namespace {
// Tokens taken out leave a hole (a null name) until holes outnumber the
// tokens, so that redefining a token costs the same however many there are.
size_t token_holes = 0;

void close_holes() {
  if (!token_holes) return;
  size_t kept = 0;
  for (KesprcToken& t : tokens)
    if (t.name) tokens[kept++] = t;
  tokens.resize(kept);
  token_holes = 0;
  token_index.clear();
  for (size_t i = 0; i < tokens.size(); i++) token_index[tokens[i].name] = i;
}
}  // namespace

const std::vector<KesprcToken>& kesprc_tokens() {
  close_holes();
  return tokens;
}

void kesprc_tokens_clear() {
  for (KesprcToken& t : tokens) {
    g_free(t.name);
    g_free(t.value);
  }
  tokens.clear();
  token_index.clear();
  token_holes = 0;
}

namespace {
KesprcToken* find_token(const char* name) {
  auto it = token_index.find(name);
  return it == token_index.end() ? nullptr : &tokens[it->second];
}

// Names are unique: a name already there keeps its token.
void append_token(const char* name, char* value) {
  if (!token_index.emplace(name, tokens.size()).second) {
    g_free(value);
    return;
  }
  tokens.push_back({g_strdup(name), value});
}

// Removes the token of that name, if any.
void remove_tokens(const char* name) {
  auto it = token_index.find(name);
  if (it == token_index.end()) return;
  KesprcToken& t = tokens[it->second];
  g_clear_pointer(&t.name, g_free);
  g_clear_pointer(&t.value, g_free);
  token_index.erase(it);
  if (++token_holes > tokens.size() / 2) close_holes();
}
}  // namespace

const char* kesprc_find_token(const char* name) {
  const KesprcToken* t = find_token(name);
  return t ? t->value : nullptr;
}

void kesprc_set_token(const char* name, char* value) {
  if (KesprcToken* t = find_token(name)) {
    if (t->value != value) {
      g_free(t->value);
      t->value = value;
    }
    return;
  }
  g_free(value);
}

void kesprc_record_token(const char* name, const char* value) {
  remove_tokens(name);
  append_token(name, g_strdup(value));
}

void kesprc_init_tokens(const char* personal_dir) {
  if (kesprc_find_token("kesp_dir")) return;
  append_token("kesp_dir", g_strdup(personal_dir));
  append_token("kesp_install_dir", g_strdup(kesp_data_directory()));
}

void kesprc_set_x11root_token(const char* value) {
  if (value && !kesprc_find_token("x11root")) append_token("x11root", g_strdup(value));
}

void kesprc_set_reference_failure_handler(KesprcReferenceFailure handler) {
  reference_failure = handler;
}

// ---- path expansion

namespace {
char* expand(char* text, gboolean free_input, int depth, bool* failed);

// Makes the token list hold the expanded value of name. False when the name
// resolves to nothing (reported).
bool resolve(const std::string& name, int depth, bool* failed) {
  if (depth > kMaxReferenceDepth) {
    report_reference_failure(("kesprc token refers to itself: " + name).c_str());
    *failed = true;
    return false;
  }
  if (const char* value = kesprc_find_token(name.c_str())) {
    char* expanded = expand(const_cast<char*>(value), FALSE, depth + 1, failed);
    if (*failed) return false;
    kesprc_set_token(name.c_str(), expanded);
    return true;
  }
  if (const char* env = getenv(name.c_str())) {
    char* expanded = expand(g_strdup(env), TRUE, depth + 1, failed);
    if (*failed) {
      g_free(expanded);  // the copy, handed back unexpanded
      return false;
    }
    if (kesprc_find_token(name.c_str()))
      g_free(expanded);
    else
      append_token(name.c_str(), expanded);
    return true;
  }
  report_reference_failure(("kesprc token referenced but not defined: " + name).c_str());
  *failed = true;
  return false;
}

char* expand(char* text, gboolean free_input, int depth, bool* failed) {
  if (!text) return text;
  bool changed = false;
  // First walk: the form must be valid and every reference resolvable.
  for (const char* p = text; *p; p++) {
    if (*p == '~') {
      changed = true;
    } else if (*p == '$') {
      if (p[1] != '{') return text;
      const char* end = strchr(p + 2, '}');
      if (!end) return text;
      changed = true;
      p = end;
    }
  }
  if (!changed) return text;
  for (const char* p = text; *p; p++) {
    if (*p != '$') continue;
    const char* end = strchr(p + 2, '}');
    if (!resolve(std::string(p + 2, end), depth, failed)) return text;
    p = end;
  }
  const char* home = kesp_home_dir();
  std::string out;
  for (const char* p = text; *p; p++) {
    if (*p == '~') {
      out += home ? home : "";
    } else if (*p == '$') {
      const char* end = strchr(p + 2, '}');
      const char* value = kesprc_find_token(std::string(p + 2, end).c_str());
      out += value ? value : "";
      p = end;
    } else {
      out += *p;
    }
  }
  if (free_input) g_free(text);
  return g_strdup(out.c_str());
}
}  // namespace

char* kesprc_expand_path(char* text, gboolean free_input) {
  bool failed = false;
  return expand(text, free_input, 0, &failed);
}

// ---- value handlers

RcParseStatus parse_string(void* val1, void*) {
  char** target = static_cast<char**>(val1);
  if (!rc_token_take_if(RC_TOKEN_STRING)) return RC_PARSE_ERROR;
  g_free(*target);
  *target = g_strdup(rc_token_value.string);
  if (expect_close() != RC_PARSE_OK) {
    g_clear_pointer(target, g_free);
    return RC_PARSE_ERROR;
  }
  return RC_PARSE_OK;
}

RcParseStatus parse_path(void* val1, void* val2) {
  if (parse_string(val1, val2) != RC_PARSE_OK) return RC_PARSE_ERROR;
  char** target = static_cast<char**>(val1);
  *target = kesprc_expand_path(*target, TRUE);
  return RC_PARSE_OK;
}

RcParseStatus parse_double(void* val1, void*) {
  if (!rc_token_take_if(RC_TOKEN_NUMBER)) return RC_PARSE_ERROR;
  *static_cast<double*>(val1) = rc_token_value.number;
  return expect_close();
}

RcParseStatus parse_float(void* val1, void*) {
  if (!rc_token_take_if(RC_TOKEN_NUMBER)) return RC_PARSE_ERROR;
  double v = rc_token_value.number;
  if (v > G_MAXFLOAT) v = G_MAXFLOAT;
  if (v < -G_MAXFLOAT) v = -G_MAXFLOAT;
  *static_cast<float*>(val1) = float(v);
  return expect_close();
}

RcParseStatus parse_int(void* val1, void*) {
  if (!rc_token_take_if(RC_TOKEN_NUMBER)) return RC_PARSE_ERROR;
  *static_cast<int*>(val1) = rc_number_to_int(rc_token_value.number);
  return expect_close();
}

RcParseStatus parse_boolean(void* val1, void* val2) {
  int* target = static_cast<int*>(val1 ? val1 : val2);
  switch (rc_token_peek()) {
    case RC_TOKEN_CLOSE:
      *target = 1;
      break;
    case RC_TOKEN_SYMBOL: {
      rc_token_take();
      const char* s = rc_token_value.text;
      if (!strcmp(s, "true") || !strcmp(s, "on") || !strcmp(s, "yes"))
        *target = 1;
      else if (!strcmp(s, "false") || !strcmp(s, "off") || !strcmp(s, "no"))
        *target = 0;
      else
        return RC_PARSE_ERROR;
      break;
    }
    case RC_TOKEN_NUMBER:
      rc_token_take();
      *target = rc_number_to_int(rc_token_value.number);
      break;
    default:
      return RC_PARSE_ERROR;
  }
  if (!val1) *target = (*target == 0) ? 1 : 0;
  return expect_close();
}

RcParseStatus parse_position(void* val1, void* val2) {
  if (!rc_token_take_if(RC_TOKEN_NUMBER)) return RC_PARSE_ERROR;
  *static_cast<int*>(val1) = rc_number_to_int(rc_token_value.number);
  if (!rc_token_take_if(RC_TOKEN_NUMBER)) return RC_PARSE_ERROR;
  *static_cast<int*>(val2) = rc_number_to_int(rc_token_value.number);
  return expect_close();
}

namespace {
// value × factor in bytes, saturated at the limits of size_t; negative
// sizes count as 0.
size_t mem_size_of(double value, double factor) {
  if (isnan(value) || value <= 0) return 0;
  double bytes = value * factor;
  if (bytes >= double(SIZE_MAX)) return SIZE_MAX;
  return size_t(bytes);
}
}  // namespace

RcParseStatus parse_mem_size(void* val1, void*) {
  size_t* target = static_cast<size_t*>(val1);
  RcTokenKind kind = rc_token_peek();
  if (kind == RC_TOKEN_NUMBER) {
    rc_token_take();
    *target = mem_size_of(rc_token_value.number, 1024.0);
  } else if (kind == RC_TOKEN_SYMBOL) {
    rc_token_take();
    const char* s = rc_token_value.text;
    // The leading decimal integer (optional sign and digits).
    const char* p = s;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');
    double v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    if (negative) v = -v;
    *target = mem_size_of(v, 1.0);
    size_t length = strlen(s);  // 0 for a symbol that begins with a NUL byte
    double factor;
    switch (length ? s[length - 1] : '\0') {
      case 'B': case 'b': factor = 1.0; break;
      case 'K': case 'k': factor = 1024.0; break;
      case 'M': case 'm': factor = 1048576.0; break;
      default: return RC_PARSE_ERROR;
    }
    *target = mem_size_of(v, factor);
  } else {
    return RC_PARSE_ERROR;
  }
  return expect_close();
}

RcParseStatus parse_image_type(void* val1, void*) {
  if (!rc_token_take_if(RC_TOKEN_SYMBOL)) return RC_PARSE_ERROR;
  const char* s = rc_token_value.text;
  if (!strcmp(s, "rgb"))
    *static_cast<int*>(val1) = 0;
  else if (!strcmp(s, "gray") || !strcmp(s, "grey"))
    *static_cast<int*>(val1) = 1;
  else
    return RC_PARSE_ERROR;
  return expect_close();
}

RcParseStatus parse_color_cube(void*, void*) {
  for (int i = 0; i < 4; i++) {
    if (!rc_token_take_if(RC_TOKEN_NUMBER)) return RC_PARSE_ERROR;
    color_cube_shades[i] = rc_number_to_int(rc_token_value.number);
  }
  return expect_close();
}

RcParseStatus parse_preview_size(void*, void*) {
  RcTokenKind kind = rc_token_peek();
  if (kind == RC_TOKEN_SYMBOL) {
    rc_token_take();
    const char* s = rc_token_value.text;
    if (!strcmp(s, "small"))
      preview_size = 32;
    else if (!strcmp(s, "medium"))
      preview_size = 64;
    else if (!strcmp(s, "large"))
      preview_size = 128;
    else
      preview_size = 0;
  } else if (kind == RC_TOKEN_NUMBER) {
    rc_token_take();
    preview_size = rc_number_to_int(rc_token_value.number);
  } else {
    return RC_PARSE_ERROR;
  }
  return expect_close();
}

RcParseStatus parse_units(void* val1, void*) {
  if (!rc_token_take_if(RC_TOKEN_SYMBOL)) return RC_PARSE_ERROR;
  int* target = static_cast<int*>(val1);
  *target = UNIT_INCH;
  int n = kesp_unit_get_number_of_units();
  for (int unit = UNIT_INCH; unit < n; unit++) {
    if (strcmp(kesp_unit_get_identifier(unit), rc_token_value.text) == 0) {
      *target = unit;
      break;
    }
  }
  return expect_close();
}

RcParseStatus parse_token_statement(const char* keyword) {
  if (!rc_token_take_if(RC_TOKEN_STRING)) return RC_PARSE_ERROR;
  GCharPtr value(g_strdup(rc_token_value.string));
  if (expect_close() != RC_PARSE_OK) return RC_PARSE_ERROR;
  std::string name = keyword;
  remove_tokens(name.c_str());
  append_token(name.c_str(), kesprc_expand_path(value.release(), TRUE));
  return RC_PARSE_OK;
}

// ---- statements and files

namespace {
// A statement whose receiver is missing: skipped up to its matching ")".
RcParseStatus skip_statement() {
  int depth = 1;
  while (depth > 0) {
    switch (rc_token_take()) {
      case RC_TOKEN_OPEN: depth++; break;
      case RC_TOKEN_CLOSE: depth--; break;
      case RC_TOKEN_END: return RC_PARSE_ERROR;
      default: break;
    }
  }
  return RC_PARSE_OK;
}

RcParseStatus dispatch(const KesprcKeyword* row) {
  void* v1 = row->val1;
  void* v2 = row->val2;
  switch (row->type) {
    case RC_VALUE_STRING: return parse_string(v1, v2);
    case RC_VALUE_PATH: return parse_path(v1, v2);
    case RC_VALUE_DOUBLE: return parse_double(v1, v2);
    case RC_VALUE_FLOAT: return parse_float(v1, v2);
    case RC_VALUE_INT: return parse_int(v1, v2);
    case RC_VALUE_BOOLEAN: return parse_boolean(v1, v2);
    case RC_VALUE_POSITION: return parse_position(v1, v2);
    case RC_VALUE_MEM_SIZE: return parse_mem_size(v1, v2);
    case RC_VALUE_IMAGE_TYPE: return parse_image_type(v1, v2);
    case RC_VALUE_COLOR_CUBE: return parse_color_cube(v1, v2);
    case RC_VALUE_PREVIEW_SIZE: return parse_preview_size(v1, v2);
    case RC_VALUE_UNITS: return parse_units(v1, v2);
    case RC_VALUE_PLUG_IN: return parse_plug_in(v1, v2);
    case RC_VALUE_PLUG_IN_DEF: return parse_plug_in_def(v1, v2);
    case RC_VALUE_MENU_PATH: return parse_menu_path(v1, v2);
    case RC_VALUE_DEVICE: return parse_device(v1, v2);
    case RC_VALUE_SESSION_INFO:
      return kesprc_hooks.parse_session_info ? kesprc_hooks.parse_session_info()
                                             : skip_statement();
    case RC_VALUE_UNIT_INFO: return parse_unit_info(v1, v2);
    case RC_VALUE_PARASITE: return parse_parasite(v1, v2);
  }
  return RC_PARSE_ERROR;
}
}  // namespace

RcParseStatus parse_kesprc_statement() {
  RcTokenKind kind = rc_token_peek();
  if (kind == RC_TOKEN_END) return RC_PARSE_DONE;
  if (kind != RC_TOKEN_OPEN) return RC_PARSE_ERROR;
  rc_token_take();
  if (!rc_token_take_if(RC_TOKEN_SYMBOL)) return RC_PARSE_ERROR;
  if (const KesprcKeyword* row = find_keyword(rc_token_value.text)) return dispatch(row);
  // The name is overwritten by the next token: keep a copy.
  std::string name = rc_token_value.text;
  return parse_token_statement(name.c_str());
}

gboolean parse_kesprc_input(FILE* input, const char* name) {
  if (kesp_verbose_output()) {
    printf(_("parsing \"%s\"\n"), name);
    fflush(stdout);
  }
  rc_scanner_reset(input);
  rc_token_value.text = "";
  rc_token_value.string = nullptr;
  RcParseStatus status;
  do {
    status = parse_kesprc_statement();
  } while (status == RC_PARSE_OK);
  rc_scanner.input = nullptr;
  if (rc_scanner.token_too_long) status = RC_PARSE_ERROR;
  // A read error looks like the end of the input to the scanner; the file
  // was not read completely.
  if (status == RC_PARSE_DONE && ferror(input)) {
    printf(_("error reading: \"%s\"\n"), name);
    fflush(stdout);
    return FALSE;
  }
  if (status == RC_PARSE_ERROR) {
    printf(_("error parsing: \"%s\"\n"), name);
    printf(_("  at line %d column %d\n"), rc_scanner.line, rc_scanner.column);
    printf(_("  unexpected token: %s\n"), rc_token_report_text(rc_token_value.text).c_str());
    if (rc_scanner.token_too_long)
      printf(_("  token longer than %lu bytes\n"), (unsigned long)rc_scanner.max_token_length);
    fflush(stdout);
    return FALSE;
  }
  return TRUE;
}

gboolean parse_kesprc_file(const char* filename) {
  if (!filename) return FALSE;
  GCharPtr name;
  if (g_path_is_absolute(filename)) {
    name.reset(g_strdup(filename));
  } else {
    const char* home = kesp_home_dir();
    name.reset(g_strconcat(home ? home : "", "/", filename, nullptr));
  }
  // A pipe handed over by descriptor ("/dev/fd/N", as process substitution
  // gives one) is read as well.
  int error = 0;
  FILE* input =
      kesp_file_fopen_regular(name.get(), KESPRC_FILE_MAX_BYTES, KESP_READ_HANDED_PIPE, &error);
  if (!input) {
    printf(_("error opening: \"%s\"\n"), name.get());
    fflush(stdout);
    return FALSE;
  }
  gboolean ok = parse_kesprc_input(input, name.get());
  fclose(input);
  return ok;
}

const char* kesprc_system_file() {
  if (!system_file) system_file = g_strconcat(kesp_data_directory(), "/kesprc", nullptr);
  return system_file;
}

namespace {
// Brings a setting that other code uses as an index, a count or a timer back
// into its range.
void clamp_setting(const char* keyword, int* value, int low, int high) {
  if (*value >= low && *value <= high) return;
  int fixed = *value < low ? low : high;
  g_message(_("The value %d of \"%s\" is out of range; %d is used."), *value, keyword, fixed);
  *value = fixed;
}

void check_settings() {
  clamp_setting("transparency-type", &transparency_type, 0, 5);
  clamp_setting("transparency-size", &transparency_size, 0, 2);
  clamp_setting("marching-ants-speed", &marching_speed, 1, G_MAXINT);
  clamp_setting("last-opened-size", &last_opened_size, 0, G_MAXINT);
  clamp_setting("undo-levels", &levels_of_undo, 0, G_MAXINT);
  clamp_setting("preview-size", &preview_size, 0, G_MAXINT);
}
}  // namespace

void parse_kesprc() {
  kesprc_init_tokens(kesp_directory());
  kesprc_set_x11root_token(getenv("X11ROOT"));

  const char* system_name = alternate_system_kesprc ? alternate_system_kesprc
                                                    : kesprc_system_file();
  startup_update_status(_("Resource configuration"), system_name, -1);
  parse_kesprc_file(system_name);

  GCharPtr personal(alternate_kesprc ? g_strdup(alternate_kesprc) : kesp_personal_file("kesprc"));
  if (*personal && strcmp(personal.get(), system_name) != 0) {
    startup_update_status(nullptr, personal.get(), -1);
    parse_kesprc_file(personal.get());
  }

  if (!image_title_format) image_title_format = g_strdup("%f-%p.%i (%t)");
  check_settings();
}

// ---- text form of a setting

namespace {
char* quoted(const char* s) {
  std::string out = "\"";
  for (const char* p = s; *p; p++) {
    if (*p == '\\' || *p == '"') out += '\\';
    out += *p;
  }
  out += '"';
  return g_strdup(out.c_str());
}

char* double_text(double v) {
  char buf[512];
  g_ascii_formatd(buf, sizeof buf, "%f", v);
  return g_strdup(buf);
}
}  // namespace

char* kesprc_value_string(const char* keyword) {
  const KesprcKeyword* row = keyword ? find_keyword(keyword) : nullptr;
  if (!row) return nullptr;
  void* v1 = row->val1;
  switch (row->type) {
    case RC_VALUE_STRING:
    case RC_VALUE_PATH: {
      const char* s = *static_cast<char**>(v1);
      return s ? quoted(s) : nullptr;
    }
    case RC_VALUE_DOUBLE: return double_text(*static_cast<double*>(v1));
    case RC_VALUE_FLOAT: return double_text(*static_cast<float*>(v1));
    case RC_VALUE_INT: return g_strdup_printf("%d", *static_cast<int*>(v1));
    case RC_VALUE_BOOLEAN: {
      int v = v1 ? *static_cast<int*>(v1) : !*static_cast<int*>(row->val2);
      return g_strdup(v ? "yes" : "no");
    }
    case RC_VALUE_POSITION:
      return g_strdup_printf("%d %d", *static_cast<int*>(v1), *static_cast<int*>(row->val2));
    case RC_VALUE_MEM_SIZE: {
      guint64 v = *static_cast<size_t*>(v1);
      if ((v & 0xfffff) == 0) return g_strdup_printf("%" G_GUINT64_FORMAT "M", v >> 20);
      if ((v & 0x3ff) == 0) return g_strdup_printf("%" G_GUINT64_FORMAT "K", v >> 10);
      return g_strdup_printf("%" G_GUINT64_FORMAT "B", v);
    }
    case RC_VALUE_IMAGE_TYPE: return g_strdup(*static_cast<int*>(v1) == 1 ? "gray" : "rgb");
    case RC_VALUE_COLOR_CUBE:
      return g_strdup_printf("%d %d %d  %d", color_cube_shades[0], color_cube_shades[1],
                             color_cube_shades[2], color_cube_shades[3]);
    case RC_VALUE_PREVIEW_SIZE:
      return g_strdup(preview_size > 127  ? "large"
                      : preview_size > 63 ? "medium"
                      : preview_size > 31 ? "small"
                                          : "none");
    case RC_VALUE_UNITS: return g_strdup(kesp_unit_get_identifier(*static_cast<int*>(v1)));
    default: return nullptr;
  }
}
