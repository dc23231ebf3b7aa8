#include "dialogs/idea_file.h"

#include <errno.h>
#include <glib.h>
#include <limits.h>
#include <sys/stat.h>

#include "base/file_read.h"
#include "base/file_write.h"

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int skip_space(FILE* fp) {
  int c;
  do c = getc_unlocked(fp);
  while (c != EOF && is_space(c));
  return c;
}

// White space, an optional "-", white space, decimal digits; the character
// after the digits stays unread. False at the end, without digits, or when
// the value leaves -limit..limit; *at_end tells the end (also one right
// after the "-") apart.
bool read_number(FILE* fp, long long limit, long long* out, bool* at_end) {
  *at_end = false;
  int c = skip_space(fp);
  bool negative = false;
  if (c == '-') {
    negative = true;
    c = skip_space(fp);
  }
  if (c == EOF) {
    *at_end = true;
    return false;
  }
  if (c < '0' || c > '9') {
    ungetc(c, fp);
    return false;
  }
  long long value = 0;
  for (; c >= '0' && c <= '9'; c = getc_unlocked(fp)) {
    value = value * 10 + (c - '0');
    if (value > limit) return false;  // refused before it can overflow
  }
  if (c != EOF) ungetc(c, fp);
  *out = negative ? -value : value;
  return true;
}

}  // namespace

bool idea_read_geometry(FILE* fp, IdeaGeometry* geometry, bool* cut) {
  *geometry = {0, 0, 0, 0};
  if (cut) *cut = false;
  long long v[4];
  for (long long& n : v) {
    bool at_end;
    if (!read_number(fp, INT_MAX, &n, &at_end)) {
      if (cut) *cut = at_end && !ferror(fp);
      return false;
    }
  }
  *geometry = {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
  return true;
}

IdeaEntryRead idea_read_entry(FILE* fp, std::string* name) {
  name->clear();
  long long length;
  bool at_end;
  if (!read_number(fp, IDEA_NAME_MAX, &length, &at_end))
    return at_end || feof(fp) ? IdeaEntryRead::end : IdeaEntryRead::corrupt;
  if (length < 0) return IdeaEntryRead::corrupt;
  // Exactly the writer's one blank: a name may itself begin with blanks or
  // be nothing but blanks.
  const int c = getc_unlocked(fp);
  if (c != ' ' && c != EOF) ungetc(c, fp);
  name->resize(size_t(length));
  if (fread(name->data(), 1, size_t(length), fp) < size_t(length)) {
    // The start of a name names another file, or none: kept, it would be
    // written back as if it were one.
    name->clear();
    return IdeaEntryRead::cut;
  }
  const int next = skip_space(fp);
  if (next != EOF) ungetc(next, fp);
  return IdeaEntryRead::entry;
}

IdeaFileRead ideas_read_stream(FILE* fp, IdeaGeometry* geometry, std::vector<std::string>* names,
                               std::unordered_set<std::string>* listed, size_t expected) {
  names->clear();
  std::unordered_set<std::string> own;
  std::unordered_set<std::string>& seen = listed ? *listed : own;
  seen.clear();
  // Sized once: growing a large set rehashes every name again.
  seen.reserve(expected);
  bool cut = false;
  if (!idea_read_geometry(fp, geometry, &cut)) {
    if (ferror(fp)) return IdeaFileRead::unreadable;
    // An empty file is an empty index; one that ends inside its first line
    // holds no entry either, so the index may be written anew.
    return cut ? IdeaFileRead::complete : IdeaFileRead::partial;
  }
  std::string name;
  for (;;) {
    const IdeaEntryRead r = idea_read_entry(fp, &name);
    if (ferror(fp)) return IdeaFileRead::unreadable;
    // A cut last name is dropped; everything before it was read.
    if (r == IdeaEntryRead::end || r == IdeaEntryRead::cut) return IdeaFileRead::complete;
    if (r == IdeaEntryRead::corrupt) return IdeaFileRead::partial;
    if (!name.empty() && seen.insert(name).second) names->push_back(name);
  }
}

FILE* ideas_open(const char* path, int* error, struct stat* st) {
  return kesp_file_fopen_regular(path, IDEA_FILE_MAX, KESP_READ_REGULAR, error, st);
}

IdeaFileRead ideas_read_file(const char* path, IdeaGeometry* geometry,
                             std::vector<std::string>* names,
                             std::unordered_set<std::string>* listed, int* error) {
  *geometry = {0, 0, 0, 0};
  names->clear();
  if (listed) listed->clear();
  int err = 0;
  struct stat st;
  FILE* fp = ideas_open(path, &err, &st);
  if (!fp) {
    if (error) *error = err == ENOENT ? 0 : err;
    return err == ENOENT ? IdeaFileRead::missing : IdeaFileRead::unreadable;
  }
  // Entries are rarely shorter than 32 bytes; capped so that a huge file
  // does not reserve more than its names could need.
  const size_t expected = st.st_size > 0 ? size_t(MIN(st.st_size / 32, 1 << 20)) : 0;
  const IdeaFileRead r = ideas_read_stream(fp, geometry, names, listed, expected);
  if (error) *error = r == IdeaFileRead::unreadable ? (errno ? errno : EIO) : 0;
  fclose(fp);
  return r;
}

std::string ideas_format(const IdeaGeometry& g, const std::vector<std::string>& names) {
  std::string out;
  char line[64];
  g_snprintf(line, sizeof line, "%d %d %d %d\n", g.x, g.y, g.width, g.height);
  out += line;
  for (const std::string& name : names) {
    g_snprintf(line, sizeof line, "%zu ", name.size());
    out += line;
    out += name;
    out += '\n';
  }
  return out;
}

int ideas_write_file(const char* path, const IdeaGeometry& geometry,
                     const std::vector<std::string>& names) {
  const std::string bytes = ideas_format(geometry, names);
  return kesp_file_write_contents(path, bytes.data(), bytes.size(), 0644);
}

IdeaGeometry idea_geometry_clamp(IdeaGeometry g, int screen_width, int screen_height) {
  if (g.width < 1 || g.height < 1 || g.width > screen_width || g.height > screen_height)
    g.width = g.height = 0;
  const int w = g.width > 0 ? g.width : 1, h = g.height > 0 ? g.height : 1;
  g.x = CLAMP(g.x, 0, MAX(0, screen_width - w));
  g.y = CLAMP(g.y, 0, MAX(0, screen_height - h));
  return g;
}

std::vector<std::string> idea_uri_list_files(const char* data, size_t length,
                                             std::vector<std::string>* refused) {
  std::vector<std::string> files;
  const std::string text(data, length);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    if (line.empty() || line[0] == '#') continue;
    if (line.find(':') == std::string::npos) {
      files.push_back(line);
      continue;
    }
    char* host = nullptr;
    char* path = g_filename_from_uri(line.c_str(), &host, nullptr);
    if (path && (!host || g_ascii_strcasecmp(host, "localhost") == 0))
      files.push_back(path);
    else if (refused)
      refused->push_back(line);
    g_free(path);
    g_free(host);
  }
  return files;
}
