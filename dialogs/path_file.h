// The path text file: one or more blocks of
//   Name: <name>
//   #POINTS: <n>
//   CLOSED: <0|1>
//   DRAW: 0
//   STATE: <state>
//   TYPE: <1|2|3> X: <x> Y: <y>      (n lines)
// Coordinates are written as whole numbers cut toward zero; reading also
// takes fractions and exponents. Reading and writing need no display.
#pragma once

#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/paths.h"

struct PathFileBlock {
  std::string name;
  gint32 closed = 0;
  gint32 state = 0;
  std::vector<PathPoint> points;
};

// Writes one block for the path; FALSE when the stream reports an error
// (the caller still closes it and checks the close).
gboolean path_write_current_to_file(FILE* stream, Path* path);

// Stores the path's block in the file whole or not at all through the
// whole-file writer (base/file_write.h): a new file replaces the old one
// only once every byte is written, a link is written through to its target,
// the mode is kept, and a target that is no regular file or that the user
// may not write is refused and left as it is. 0, or the errno value of the
// failure; *begun (when given) tells whether the write got past the open,
// so that the failure was the writing's.
int path_file_store(const char* filename, Path* path, gboolean* begun);

// Reads blocks until the end of the stream. The blocks read before a
// failure are kept. *error is null at a clean end, else the failure's
// translated message with one %s for the file name. Refused: values that
// are not finite or lie beyond 2^24, types outside 1..3, states the Bezier
// tool does not know, and points that do not make whole curves.
std::vector<PathFileBlock> path_file_read(FILE* stream, const char** error);
