// Stands in for the browser program the opener starts: appends its
// argument vector, one argument a line and an empty line after, to the
// file named by $ARGV_RECORD.
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const char* path = getenv("ARGV_RECORD");
  if (!path) return 2;
  FILE* f = fopen(path, "a");
  if (!f) return 2;
  for (int i = 0; i < argc; i++) fprintf(f, "%s\n", argv[i]);
  fprintf(f, "\n");
  return fclose(f) == 0 ? 0 : 2;
}
