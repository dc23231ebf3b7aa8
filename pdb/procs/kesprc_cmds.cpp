// The "Kesprc procedures" group: plug-ins read settings and store their own
// in the user's kesprc. Declared as in pdb/procs/proc_decl.h.
#include "pdb/procs/kesprc_cmds.h"

#include <string.h>

#include "base/kesprc.h"
#include "base/kesprc_writer.h"
#include "pdb/procs/proc_decl.h"

namespace {

constexpr ProcArg query_inargs[] = {arg::string_non_null("token", "The token to query for")};
constexpr ProcArg query_outargs[] = {out::string("value", "The value associated with the queried token")};
bool query_invoker(ProcCall& c) {
  if (const char* value = kesprc_find_token(c.string(0))) {
    c.set_string(0, value);
    return true;
  }
  char* text = kesprc_value_string(c.string(0));
  if (!text) return false;
  c.take_pointer(0, text);
  return true;
}
constexpr ProcDecl query_proc = {
    "kesp_kesprc_query", "Queries the kesprc file parser for information on a specified token",
    "A token's value, or a setting's value as text; neither fails.", "1997", query_inargs,
    query_outargs, query_invoker};

// The longest keyword the rc writer recognises on a line.
constexpr size_t max_token_length = 49;

// A token becomes the first word of a statement in the user's file: only a
// plain symbol (a letter, then letters, digits, '-' or '_') can be one, and a
// keyword of the configuration (in any letter case, as the writer matches
// them) would replace that setting's statement with a string.
bool plain_token(const char* token) {
  const size_t n = strlen(token);
  if (n == 0 || n > max_token_length || !g_ascii_isalpha(token[0])) return false;
  for (size_t i = 1; i < n; i++)
    if (!g_ascii_isalnum(token[i]) && token[i] != '-' && token[i] != '_') return false;
  for (int k = 0; k < kesprc_n_keywords; k++)
    if (g_ascii_strcasecmp(token, kesprc_keywords[k].name) == 0) return false;
  return true;
}

constexpr ProcArg set_inargs[] = {
    arg::string_non_null("token", "The token to modify"),
    arg::string_non_null("value", "The value to set the token to")};
// A file that could not be written fails the call, after the writer's
// message; the token is then not recorded either.
bool set_invoker(ProcCall& c) {
  return plain_token(c.string(0)) && save_kesprc_strings(c.string(0), c.string(1));
}
constexpr ProcDecl set_proc = {
    "kesp_kesprc_set", "Sets a kesprc token to a value and saves it in the kesprc",
    "The token must be a plain symbol (a letter, then letters, digits, '-' or '_'; at most 49) "
    "and no setting's keyword; the value is stored as a string.",
    "1999", set_inargs, {}, set_invoker};

}  // namespace

void kesprc_procedures_register() { proc_register_group<query_proc, set_proc>(); }
