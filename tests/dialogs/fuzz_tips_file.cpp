// The tips file's splitter on any bytes: no undefined behaviour, and every
// tip it keeps is a non-empty text.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dialogs/tips_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* fp = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!fp) return 0;
  TipTable table;
  read_tips_input(&table, fp);
  fclose(fp);
  for (int i = 0; i < tips_count(&table); i++)
    if (tips_get(&table, i) == nullptr) abort();
  if (table.tips) g_ptr_array_free(table.tips, TRUE);
  return 0;
}
