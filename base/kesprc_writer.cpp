#include "base/kesprc_writer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "base/check.h"
#include "base/file_read.h"
#include "base/file_write.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/rc_tokenizer.h"

std::string kesprc_string_literal(const char* value) {
  std::string out = "\"";
  for (const char* p = value; *p; p++) {
    switch (*p) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += *p; break;
    }
  }
  return out + "\"";
}

std::string kesprc_timestamp(time_t now) {
  struct tm t;
  gmtime_r(&now, &t);
  char buf[64];
  snprintf(buf, sizeof buf, "by KESP on %04d-%02d-%02d%c%02d:%02d:%02d", t.tm_year + 1900,
           t.tm_mon + 1, t.tm_mday, ' ', t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

GList* kesprc_find_option(GList* list, const char* name) {
  for (GList* l = list; l; l = l->next)
    if (strcmp(static_cast<const char*>(l->data), name) == 0) return l;
  return nullptr;
}

namespace {

// One statement of the old text: [start, end) from its "(" to its ")" (or
// to the end of an unfinished one). keyword is empty unless the statement
// begins with a symbol that is followed by at least one more token.
struct Statement {
  size_t start, end;
  std::string keyword;
};

// Runs the scanner over text (which must outlive it) on a scanner of its
// own. The shared token value is restored afterwards, so no reader's state
// points into it.
class TextScanner {
 public:
  explicit TextScanner(const std::string& text) : saved_(rc_token_value), size_(text.size()) {
    if (!text.empty()) scanner_.input = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    file_ = scanner_.input;
  }
  ~TextScanner() {
    if (file_) fclose(file_);
    rc_token_value = saved_;
  }
  TextScanner(const TextScanner&) = delete;
  TextScanner& operator=(const TextScanner&) = delete;

  RcTokenKind next() { return scanner_.input ? rc_lex(&scanner_) : RC_TOKEN_END; }
  // Offset of the first character not yet handed out in a token.
  size_t offset() const {
    if (!scanner_.input) return size_;
    long pos = ftell(scanner_.input) - long(scanner_.read_length) +
               (scanner_.read_position < 0 ? long(scanner_.read_length) : scanner_.read_position);
    if (scanner_.pushed_back) pos--;
    return pos < 0 ? 0 : size_t(pos);
  }
  const char* text() const { return rc_token_value.text; }

 private:
  RcScanner scanner_;
  FILE* file_ = nullptr;  // the scanner drops its input on an overlong token
  RcTokenValue saved_;
  size_t size_;
};

// Reads one statement, its "(" just read, up to its ")": its end and its
// keyword (the first symbol when at least one more token follows). FALSE
// when the text ended inside it.
bool kesprc_line_keyword(TextScanner& scan, Statement* st) {
  int depth = 1;
  int tokens = 0;
  std::string first;
  bool first_symbol = false;
  while (depth > 0) {
    RcTokenKind kind = scan.next();
    if (kind == RC_TOKEN_END) break;
    if (kind == RC_TOKEN_CLOSE) {
      if (--depth == 0) st->end = scan.offset();
      continue;
    }
    if (depth == 1) {
      if (tokens == 0) {
        first_symbol = kind == RC_TOKEN_SYMBOL;
        if (first_symbol) first = scan.text();
      }
      tokens++;
    }
    if (kind == RC_TOKEN_OPEN) depth++;
  }
  if (first_symbol && tokens >= 2) st->keyword = first;
  return depth == 0;
}

std::vector<Statement> find_statements(const std::string& text) {
  std::vector<Statement> out;
  TextScanner scan(text);
  for (;;) {
    RcTokenKind kind = scan.next();
    if (kind == RC_TOKEN_END) break;
    if (kind != RC_TOKEN_OPEN) continue;  // stray tokens stay plain text
    Statement st{scan.offset() - 1, text.size(), {}};
    const bool finished = kesprc_line_keyword(scan, &st);
    out.push_back(st);
    if (!finished) break;
  }
  return out;
}

enum class Match { none, update, conflict };

// What a rewrite does with one statement: its match, and for an update the
// text written in its place (a whole line with its line feed).
using Matcher = std::function<Match(const std::string& keyword, std::string* replacement)>;
// The lines appended at the end for updates that found no statement.
using Tail = std::function<void(std::string* out, const std::string& stamp)>;

std::string rewrite_text(const std::string& old, const Matcher& match, const Tail& tail,
                         time_t now) {
  const std::string stamp = kesprc_timestamp(now);
  const std::vector<Statement> statements = find_statements(old);
  std::string out;
  std::string held;  // a marker line held back, with its line feed
  size_t next = 0;   // the first statement not yet passed
  size_t pos = 0;
  while (pos < old.size()) {
    // A logical line: whole lines up to a line feed that is not inside a
    // statement begun on them.
    size_t end = old.find('\n', pos);
    end = end == std::string::npos ? old.size() : end + 1;
    size_t first = next;
    while (next < statements.size() && statements[next].start < end) {
      if (statements[next].end > end) {
        size_t e = statements[next].end;
        size_t lf = e == 0 ? std::string::npos : old.find('\n', e - 1);
        end = lf == std::string::npos ? old.size() : lf + 1;
      }
      next++;
    }
    const std::string line = old.substr(pos, end - pos);
    pos = end;

    if (first == next && line.compare(0, 2, "#-") == 0) {
      out += held;
      held = line;
      if (held.back() != '\n') held += '\n';
      continue;
    }
    std::vector<std::string> updates;
    std::string rest;  // statements of the line that no change touches
    bool matched = false;
    for (size_t i = first; i < next; i++) {
      const Statement& st = statements[i];
      std::string replacement;
      Match m = st.keyword.empty() ? Match::none : match(st.keyword, &replacement);
      if (m == Match::none) {
        if (!rest.empty()) rest += ' ';
        rest.append(old, st.start, st.end - st.start);
        continue;
      }
      matched = true;
      if (m == Match::update) updates.push_back(replacement);
    }
    if (!matched) {
      out += held;
      held.clear();
      out += line;
      continue;
    }
    const bool had_marker = !held.empty();
    held.clear();
    if (had_marker && next - first == 1 && updates.size() == 1) {
      out += "#- Next line modified " + stamp + "\n";
      out += updates[0];
      continue;
    }
    out += "#- Next line commented out " + stamp + "\n";
    size_t p = 0;
    while (p < line.size()) {
      size_t lf = line.find('\n', p);
      size_t e = lf == std::string::npos ? line.size() : lf + 1;
      out += "# " + line.substr(p, e - p);
      p = e;
    }
    if (out.back() != '\n') out += '\n';
    out += '\n';
    if (!rest.empty()) out += rest + "\n";
    for (const std::string& u : updates) out += "#- Next line added " + stamp + "\n" + u;
  }
  // A marker held at the very end marks nothing and is dropped.
  if (!out.empty() && out.back() != '\n') out += '\n';
  tail(&out, stamp);
  return out;
}

// Reads a regular file whole. 0 or the errno value of the failing step.
int read_whole(const char* path, std::string* out, mode_t* mode) {
  struct stat st;
  const int err = kesp_file_read_regular(path, KESPRC_FILE_MAX_BYTES, out, &st);
  if (err == 0 && mode) *mode = st.st_mode & 07777;
  return err;
}

// Prepares a rewrite: *old becomes the file's text (the template's when the
// file does not exist, with mode 0644) and *mode the file's mode; an
// existing file's text is kept as "%s.old". FALSE after a message.
bool kesprc_open_backup(const char* file, const char* template_file, std::string* old,
                        mode_t* mode) {
  *mode = 0644;
  int err = read_whole(file, old, mode);
  if (err == ENOENT) {
    // Only a missing personal file is started from the template.
    err = read_whole(template_file, old, nullptr);
    if (err != 0) g_message(_("Can't open %s; %s"), template_file, kesp_file_read_strerror(err));
    *mode = 0644;
    return err == 0;
  }
  if (err != 0) {
    g_message(_("Can't open %s; %s"), file, kesp_file_read_strerror(err));
    return false;
  }
  // A file the user may not replace gets no backup either.
  err = kesp_file_write_check(file);
  if (err != 0) {
    g_message(_("Can't write to %s; %s"), file, g_strerror(err));
    return false;
  }
  char* backup = g_strdup_printf("%s.old", file);
  err = kesp_file_write_contents(backup, old->data(), old->size(), *mode);
  if (err != 0) g_message(_("Can't write to %s; %s"), backup, g_strerror(err));
  g_free(backup);
  return err == 0;
}

gboolean rewrite_file(const char* file, const char* template_file, const Matcher& match,
                      const Tail& tail, time_t now) {
  std::string old;
  mode_t mode;
  if (!kesprc_open_backup(file, template_file, &old, &mode)) return FALSE;
  const std::string text = rewrite_text(old, match, tail, now);
  const int err = kesp_file_write_contents(file, text.data(), text.size(), mode);
  if (err != 0) {
    g_message(_("Can't write to %s; %s"), file, g_strerror(err));
    return FALSE;
  }
  return TRUE;
}

}  // namespace

gboolean kesprc_token_name_valid(const char* name) {
  if (!name || !name[0]) return FALSE;
  const std::string text = name;
  // The scanner drops a token that the input's end cuts off.
  const std::string input = text + "\n";
  TextScanner scan(input);
  if (scan.next() != RC_TOKEN_SYMBOL || text != scan.text()) return FALSE;
  return scan.next() == RC_TOKEN_END;
}

gboolean kesprc_rewrite_settings(const char* file, const char* template_file, GList** updated,
                                 GList** conflicting, time_t now) {
  kesp_assert(file && template_file && updated && conflicting);
  // A setting without a text form (an unset string) would be written as a
  // statement that stops the next reading: such names take no part. The
  // caller's lists change only when the file was written.
  auto writable = [](const char* keyword) {
    return GCharPtr(kesprc_value_string(keyword)) != nullptr;
  };
  GList* upd = g_list_copy(*updated);
  GList* con = g_list_copy(*conflicting);
  Matcher match = [&](const std::string& keyword, std::string* replacement) {
    GList* l = kesprc_find_option(upd, keyword.c_str());
    if (l && writable(keyword.c_str())) {
      GCharPtr value(kesprc_value_string(keyword.c_str()));
      *replacement = "(" + keyword + " " + value.get() + ")\n";
      upd = g_list_remove_link(upd, l);
      con = g_list_concat(con, l);
      return Match::update;
    }
    return kesprc_find_option(con, keyword.c_str()) ? Match::conflict : Match::none;
  };
  Tail tail = [&](std::string* out, const std::string& stamp) {
    for (GList* l = upd; l; l = l->next) {
      const char* keyword = static_cast<const char*>(l->data);
      GCharPtr value(kesprc_value_string(keyword));
      if (value)
        *out += "#- Next line added " + stamp + "\n(" + keyword + " " + value.get() + ")\n\n";
    }
  };
  if (!rewrite_file(file, template_file, match, tail, now)) {
    g_list_free(upd);
    g_list_free(con);
    return FALSE;
  }
  g_list_free(*updated);
  g_list_free(*conflicting);
  *updated = upd;
  *conflicting = con;
  return TRUE;
}

gboolean kesprc_rewrite_string(const char* file, const char* template_file, const char* token,
                               const char* value, time_t now) {
  kesp_assert(file && template_file && token && value);
  if (!kesprc_token_name_valid(token)) {
    g_message(_("Can't store \"%s\" in %s: not a valid name"), token, file);
    return FALSE;
  }
  const std::string statement =
      std::string("(") + token + " " + kesprc_string_literal(value) + ")\n";
  bool found = false;
  Matcher match = [&](const std::string& keyword, std::string* replacement) {
    if (g_ascii_strcasecmp(keyword.c_str(), token) != 0) return Match::none;
    // Later statements of the name become marker lines.
    *replacement = found ? "#- " + statement : statement;
    found = true;
    return Match::update;
  };
  Tail tail = [&](std::string* out, const std::string& stamp) {
    if (!found) *out += "#- Next line added " + stamp + "\n" + statement + "\n";
  };
  return rewrite_file(file, template_file, match, tail, now);
}

gboolean save_kesprc(GList** updated, GList** conflicting) {
  kesp_assert(updated && conflicting);
  GCharPtr file(kesp_personal_file("kesprc"));
  return kesprc_rewrite_settings(file.get(), kesprc_system_file(), updated, conflicting,
                                 time(nullptr));
}

gboolean save_kesprc_strings(const char* token, const char* value) {
  kesp_assert(token && value);
  GCharPtr file(kesp_personal_file("kesprc"));
  gboolean ok =
      kesprc_rewrite_string(file.get(), kesprc_system_file(), token, value, time(nullptr));
  if (ok) kesprc_record_token(token, value);
  return ok;
}
