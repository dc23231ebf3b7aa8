// The rc-file reader and the main configuration.
//
// parse_kesprc_file reads one rc file statement by statement. Every file,
// whatever its name, is read against the one keyword table below, so any
// statement may stand in any file: a keyword of the table sets its setting
// (the globals of app/settings.h) or hands a structured statement to its
// handler; any other keyword defines a token, a named string that paths may
// refer to as "${name}".
//
// Statements whose records belong to other subsystems ("plug-in",
// "plug-in-def", "device", "parasite", "session-info") are read here and
// handed on through kesprc_hooks, which those subsystems fill at start-up.
// A statement whose hook is not installed is still read and checked, and
// then dropped.
//
// The reader, the token list and the hooks are main-thread globals; a file is
// never read while another one is being read.
#pragma once

#include <glib.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "base/rc_tokenizer.h"

enum KesprcValueType {
  RC_VALUE_STRING = 0,
  RC_VALUE_PATH = 1,
  RC_VALUE_DOUBLE = 2,
  RC_VALUE_FLOAT = 3,
  RC_VALUE_INT = 4,
  RC_VALUE_BOOLEAN = 5,
  RC_VALUE_POSITION = 6,
  RC_VALUE_MEM_SIZE = 7,
  RC_VALUE_IMAGE_TYPE = 8,
  RC_VALUE_COLOR_CUBE = 9,
  RC_VALUE_PREVIEW_SIZE = 10,
  RC_VALUE_UNITS = 11,
  RC_VALUE_PLUG_IN = 12,
  RC_VALUE_PLUG_IN_DEF = 13,
  RC_VALUE_MENU_PATH = 14,
  RC_VALUE_DEVICE = 15,
  RC_VALUE_SESSION_INFO = 16,
  RC_VALUE_UNIT_INFO = 17,
  RC_VALUE_PARASITE = 18,
};

// One row of the keyword table. val1 is the setting the statement sets; for
// a position val2 is the setting of the second number; a boolean row without
// val1 writes the inverted value into val2.
struct KesprcKeyword {
  const char* name;
  KesprcValueType type;
  void* val1;
  void* val2;
};

extern const KesprcKeyword kesprc_keywords[];
extern const int kesprc_n_keywords;  // 74

// A token: a name and its expanded value, both owned by the list.
struct KesprcToken {
  char* name;
  char* value;
};

// ---- reading files

// The most an rc file may hold, to be read (parse_kesprc_file) or rewritten
// (base/kesprc_writer.h). Statements are parsed as they are read, so this
// only keeps a file that never ends (a kernel file, a pipe handed over that
// goes on writing) from being read for ever: a parasiterc or devicerc of
// hundreds of thousands of entries stays far below it.
constexpr size_t KESPRC_FILE_MAX_BYTES = size_t(256) << 20;

// Reads a whole file (a relative name is taken from the home directory)
// through the regular-file reader (base/file_read.h), so opening never
// waits: a FIFO, a device, a directory or a file longer than
// KESPRC_FILE_MAX_BYTES is "error opening" (a pipe named "/dev/fd/N", as
// process substitution hands one over, is read up to that bound). A token
// longer than RC_TOKEN_MAX_LENGTH is a parse error.
// TRUE when it was read to its end without error. Errors are reported on
// standard output with the file name, line, column and token; statements
// before the error keep their effect.
gboolean parse_kesprc_file(const char* filename);
// The same for an input that is already open (not closed here); name is
// used in the reports only.
gboolean parse_kesprc_input(FILE* input, const char* name);
// Reads one statement from the current input.
RcParseStatus parse_kesprc_statement();

// Reads the system "kesprc" (or "--system-kesprc"), then the personal one
// (or "--kesprc") unless it is the same file; defines the program's tokens
// first and defaults "image-title-format" afterwards. Settings out of their
// range are brought back into it with a message.
void parse_kesprc();
// data directory + "/kesprc", computed once.
const char* kesprc_system_file();

// ---- tokens

// Appends "kesp_dir" (a copy of personal_dir) and "kesp_install_dir" (the
// data directory) unless "kesp_dir" exists.
void kesprc_init_tokens(const char* personal_dir);
// Appends "x11root" = value when a value is given and no such token exists.
void kesprc_set_x11root_token(const char* value);
// The value of the first token of that name (owned by the list), or null.
const char* kesprc_find_token(const char* name);
// Gives the first token of that name the value (taken over); does nothing
// (and frees the value) when no such token exists.
void kesprc_set_token(const char* name, char* value);
const std::vector<KesprcToken>& kesprc_tokens();
// Removes every token of that name (exact comparison) and appends one with
// copies of the name and value, so that a value just stored is answered at
// once.
void kesprc_record_token(const char* name, const char* value);
// Empties the token list. For test fixtures.
void kesprc_tokens_clear();

// Expands "~" (the home directory) and "${name}" (a token, else an
// environment variable, which is then kept as a token). Returns text itself
// when nothing is expanded (or when a "$" is not followed by "{...}");
// otherwise a new string, and text is freed when free_input is set.
// A reference that is neither a token nor an environment variable, or a
// token that refers to itself, ends the program through kesp_terminate (see
// kesprc_set_reference_failure_handler).
char* kesprc_expand_path(char* text, gboolean free_input);

// What an unresolvable reference does. The default ends the program with
// kesp_terminate; a handler that returns makes the path stay unexpanded
// (used by the fuzzer). Null restores the default.
using KesprcReferenceFailure = void (*)(const char* message);
void kesprc_set_reference_failure_handler(KesprcReferenceFailure handler);

// The text form of the setting behind a keyword, newly allocated, or null for
// an unknown keyword, a statement keyword, or an unset string setting.
char* kesprc_value_string(const char* keyword);

// ---- value handlers: read a statement's values and its ")"

RcParseStatus parse_string(void* val1, void* val2);
RcParseStatus parse_path(void* val1, void* val2);
RcParseStatus parse_double(void* val1, void* val2);
RcParseStatus parse_float(void* val1, void* val2);
RcParseStatus parse_int(void* val1, void* val2);
RcParseStatus parse_boolean(void* val1, void* val2);
RcParseStatus parse_position(void* val1, void* val2);
RcParseStatus parse_mem_size(void* val1, void* val2);
RcParseStatus parse_image_type(void* val1, void* val2);
RcParseStatus parse_color_cube(void* val1, void* val2);
RcParseStatus parse_preview_size(void* val1, void* val2);
RcParseStatus parse_units(void* val1, void* val2);
RcParseStatus parse_token_statement(const char* keyword);

// ---- statements of other subsystems' files

RcParseStatus parse_plug_in(void* val1, void* val2);
RcParseStatus parse_plug_in_def(void* val1, void* val2);
RcParseStatus parse_menu_path(void* val1, void* val2);
RcParseStatus parse_device(void* val1, void* val2);
RcParseStatus parse_parasite(void* val1, void* val2);

// One argument or return value of a cached plug-in procedure.
struct KesprcProcArg {
  int32_t arg_type = -1;
  std::string name;
  std::string description;
};

// One "proc-def" of "pluginrc", as read. The five texts menu_path to
// image_types are empty where the file had an empty string (the host keeps
// none for them and derives the image-type bits from image_types).
struct KesprcProcDef {
  std::string prog;  // the definition's program path
  std::string name;
  int32_t proc_type = 0;
  std::string blurb, help, author, copyright, date;
  std::string menu_path, extensions, prefixes, magics, image_types;
  std::vector<KesprcProcArg> args;
  std::vector<KesprcProcArg> values;
  int32_t mtime = 0;  // the definition's modification time
};

// One "plug-in-def" of "pluginrc", as read.
struct KesprcPlugInDef {
  std::string prog;
  int32_t mtime = 0;
  std::vector<KesprcProcDef> procs;
};

// One key of a "device" statement's "keys".
struct KesprcDeviceKey {
  int32_t keyval;
  int32_t modifiers;  // 1 shift, 4 control, 8 alt
};

// Most axes or keys a "device" statement may give; more is a parse error,
// refused before anything is allocated.
constexpr int32_t KESPRC_DEVICE_MAX_COUNT = 64;

// Bits of the mask handed to devices_rc_update.
enum {
  DEVICE_MODE = 1,
  DEVICE_AXES = 2,
  DEVICE_KEYS = 4,
  DEVICE_BRUSH = 8,
  DEVICE_TOOL = 16,
  DEVICE_FOREGROUND = 32,
  DEVICE_PATTERN = 64,
};

// The receivers of the structured statements. Every field may stay null.
struct KesprcStatementHooks {
  // "plug-in": takes over the three strings (accelerator possibly null).
  void (*plug_in_add)(char* name, char* menu_path, char* accelerator) = nullptr;
  // "plug-in-def": the definition as read; the receiver copies what it keeps.
  void (*plug_in_def_add)(const KesprcPlugInDef& def) = nullptr;
  // "device": the parts selected by mask; everything is the caller's and
  // freed after the call (null strings and arrays where a part is absent).
  void (*devices_rc_update)(const char* name, int mask, int mode, int num_axes,
                            const int* axes, int num_keys, const KesprcDeviceKey* keys,
                            const char* brush_name, int tool, guchar red, guchar green,
                            guchar blue, const char* pattern_name) = nullptr;
  // The tool name of row 0 to 24 of the tool table, for "device" "tool".
  // Without it no tool name is accepted.
  const char* (*tool_name)(int row) = nullptr;
  // "parasite": makes the parasite from copies of name and data and attaches
  // it to the global list, replacing one of the same name.
  void (*parasite_attach)(const char* name, int32_t flags, int32_t size,
                          const char* data) = nullptr;
  // "session-info": reads the rest of the statement (after the keyword,
  // up to and including its ")") from the token stream. Without it the
  // statement is skipped up to its matching ")".
  RcParseStatus (*parse_session_info)() = nullptr;
};

extern KesprcStatementHooks kesprc_hooks;
