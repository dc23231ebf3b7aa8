#include "dialogs/document_index.h"

// STAND-IN: behaves as if there were no "ideas" file.
FILE* document_index_read_geometry(int*, int*, int*, int*) { return nullptr; }
// STAND-IN: no entries.
char* document_index_read_entry(FILE*) { return nullptr; }
// STAND-IN: nothing to write.
void document_index_exit() {}
