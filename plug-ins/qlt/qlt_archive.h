// The qlt archive: a tar file, plain or compressed with gzip or bzip2, of
// one JPEG member per layer, alpha plane, layer mask and channel, and the
// property file "PRP".
//
// Both directions work in a private directory (mode 0700, a unique name)
// made beside the archive and removed, without following links, before
// they return (a save in debug mode keeps it, renamed "ARCHIVE.tmpdir.PID").
// While a run works it is named after the archive and the process like the
// editor's temporaries (fileops::make_work_dir), so a later save or load of
// the name removes those of runs that were killed. Saving first checks that
// the target may be replaced (the editor's rules: a link is followed, what
// is no regular file or may not be written is refused), builds the whole
// archive in the directory and writes it over the target last, whole or not
// at all, keeping the target's mode; a failing tar, compressor or disk
// keeps the old file. Loading opens the archive once as a regular file
// (base/file_read.h) and hands the tools that descriptor; it lists the
// archive first and extracts only the plain files of the expected names,
// when every member is a plain file; a compressed archive is unpacked into
// the directory only up to qlt_unpack_limit.
#pragma once

#include <glib.h>
#include <stdint.h>

#include "plug-ins/qlt/qlpeg.h"

// Run-time switches, taken at each run: the debug mode ("QLT_DEBUG" set and
// not beginning with n or N) and the process number.
struct QltRun {
  bool debug = false;
  int pid = 0;
};
QltRun qlt_run_from_environment();

// 0 when the archive was written, -1 when not (the old file is kept).
gint32 p_save_archive(const char* filename, gint32 image_id, const QltSaveSettings* settings,
                      const QltRun& run);
// The new image, or -1.
gint32 p_load_archive(const char* filename, const QltRun& run);

// The most bytes a compressed archive of compressed_size bytes may unpack
// to: 4096 times its size, at least 16 MiB. A multiple, since legitimate
// archives go up to the largest image's members; 4096 since a tar of
// JPEG members of one flat colour, the most regular a qlt archive gets,
// packs about 1200 : 1 with bzip2 (gzip cannot pass about 1030 : 1); the
// floor covers the tar's own padding of small archives.
uint64_t qlt_unpack_limit(uint64_t compressed_size);

// The compression a file name asks for: 'b' bzip2 ("...bz2"), 'g' gzip
// ("...gz"), 0 a plain tar.
char qlt_compression(const char* filename);
