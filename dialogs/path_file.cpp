#include "dialogs/path_file.h"

#include <cmath>
#include <cstring>

#include "base/file_write.h"
#include "base/intl.h"

namespace {
constexpr double kLimit = 16777216.0;  // 2^24: beyond, whole pixels blur

// Cut toward zero, kept inside the range of an int.
int whole(double v) {
  if (!(v > -2147483648.0)) return G_MININT;
  if (!(v < 2147483647.0)) return G_MAXINT;
  return int(v);
}

// The Bezier tool's states: empty, building, editing, with or without a
// drag under way; 0 for a path no curve was stored in yet.
bool known_state(gint32 state) {
  switch (state & ~8) {
    case 0:
    case 1:
    case 2:
    case 4:
      return state != 8;
    default:
      return false;
  }
}

// Every curve runs anchor, control, control, anchor ...; curves after the
// first begin with a curve start (the first may too); a curve followed by
// another, or the last of a closed path, ends with its two closing
// controls, the last of an open path with an anchor and one control.
bool whole_curves(const std::vector<PathPoint>& pts, gint32 closed) {
  size_t start = 0;
  while (start < pts.size()) {
    size_t end = start + 1;
    while (end < pts.size() && pts[end].type != BEZIER_CURVE_START) end++;
    for (size_t i = start; i < end; i++) {
      const gint32 t = pts[i].type;
      if (i == start ? t == BEZIER_CONTROL : t != ((i - start) % 3 == 0 ? BEZIER_ANCHOR : BEZIER_CONTROL))
        return false;
    }
    const size_t n = end - start;
    const bool ring = end < pts.size() || closed;
    if (ring ? n % 3 != 0 : n % 3 != 2) return false;
    start = end;
  }
  return true;
}
}  // namespace

gboolean path_write_current_to_file(FILE* stream, Path* path) {
  fprintf(stream, "Name: %s\n", path->name->str);
  fprintf(stream, "#POINTS: %u\n", g_slist_length(path->path_details));
  fprintf(stream, "CLOSED: %d\n", path->closed ? 1 : 0);
  fprintf(stream, "DRAW: %d\n", 0);
  fprintf(stream, "STATE: %d\n", path->state);
  for (GSList* l = path->path_details; l; l = l->next) {
    auto* p = static_cast<PathPoint*>(l->data);
    fprintf(stream, "TYPE: %d X: %d Y: %d\n", p->type, whole(p->x), whole(p->y));
  }
  return !ferror(stream);
}

int path_file_store(const char* filename, Path* path, gboolean* begun) {
  if (begun) *begun = FALSE;
  KespFileWrite* w = nullptr;
  if (int error = kesp_file_write_begin(filename, 0666, &w)) return error;
  if (begun) *begun = TRUE;
  // A stream that cannot be made, and a failed write, stay the write's
  // failure: the commit then removes the temporary file and answers it.
  if (FILE* stream = kesp_file_write_stream(w)) {
    path_write_current_to_file(stream, path);
    fclose(stream);
  }
  return kesp_file_write_commit(w);
}

std::vector<PathFileBlock> path_file_read(FILE* stream, const char** error) {
  std::vector<PathFileBlock> blocks;
  *error = nullptr;
  char line[512];
  while (!feof(stream)) {
    if (!fgets(line, sizeof line, stream) || strlen(line) <= 6) {
      *error = _("Failed to read from %s");
      return blocks;
    }
    PathFileBlock b;
    size_t len = strlen(line);
    if (line[len - 1] == '\n') len--;
    b.name.assign(line + 6, len - 6);
    int npoints = 0, closed = 0, draw = 0, state = 0;
    if (fscanf(stream, "#POINTS: %d\n", &npoints) != 1 ||
        fscanf(stream, "CLOSED: %d\n", &closed) != 1 || fscanf(stream, "DRAW: %d\n", &draw) != 1 ||
        fscanf(stream, "STATE: %d\n", &state) != 1 || (closed != 0 && closed != 1) ||
        !known_state(state)) {
      *error = _("Failed to read path from %s");
      return blocks;
    }
    if (npoints < 1) {
      *error = _("No points specified in path file %s");
      return blocks;
    }
    b.closed = closed;
    b.state = state;
    for (int i = 0; i < npoints; i++) {
      int type = 0;
      double x = 0, y = 0;
      if (fscanf(stream, "TYPE: %d X: %lg Y: %lg\n", &type, &x, &y) != 3 || type < 1 ||
          type > 3 || !(std::fabs(x) <= kLimit) || !(std::fabs(y) <= kLimit)) {
        *error = _("Failed to read path points from %s");
        return blocks;
      }
      b.points.push_back({type, x, y});
    }
    if (!whole_curves(b.points, closed)) {
      *error = _("Failed to read path points from %s");
      return blocks;
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}
