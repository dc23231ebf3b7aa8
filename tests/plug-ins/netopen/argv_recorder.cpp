// Stands in for the browser program the opener starts: appends its
// argument vector, one argument a line and an empty line after, to the
// file named by $ARGV_RECORD. With $ARGV_RECORD_HOLD set it first waits
// (a minute at most) until that file exists: a browser that is still
// starting when its starter has ended.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* path = getenv("ARGV_RECORD");
  if (!path) return 2;
  if (const char* hold = getenv("ARGV_RECORD_HOLD"))
    for (int i = 0; i < 6000 && access(hold, F_OK) != 0; i++) usleep(10000);
  FILE* f = fopen(path, "a");
  if (!f) return 2;
  for (int i = 0; i < argc; i++) fprintf(f, "%s\n", argv[i]);
  fprintf(f, "\n");
  return fclose(f) == 0 ? 0 : 2;
}
