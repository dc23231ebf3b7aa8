// The "ideas" file of the document index, without any window: reading it
// from a stream, writing it whole, the drop texts ("text/uri-list") and the
// bounds a stored geometry must keep. Plain functions over FILE* and
// buffers, so the format can be tested and fuzzed headless.
//
// The file: a line "x y width height", then one line per entry, top entry
// first, "length name" with the name's length in bytes, one blank, and the
// name's bytes exactly (blanks and line breaks included).
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <unordered_set>
#include <vector>

// x and y: the screen position of the window's inside; width and height its
// inside size. All 0 when nothing is remembered.
struct IdeaGeometry {
  int x, y, width, height;
  bool operator==(const IdeaGeometry&) const = default;
};

// Longest name the reader accepts; a longer stored length ends the reading
// as a corrupt entry (no allocation is made for it).
constexpr long IDEA_NAME_MAX = 4096;

// What reading an entry found.
enum class IdeaEntryRead {
  entry,    // *name holds the next name (possibly empty)
  end,      // end of the file: no further entry
  cut,      // the file ends inside the name: it names no file, and nothing follows
  corrupt,  // a length that is negative, not a number, too long or overflowing
};

// How the whole file was read.
enum class IdeaFileRead {
  complete,    // read to its end (also when the end cut its first line or its
               // last name: nothing more could be read, nothing is lost by
               // writing it anew)
  missing,     // there is no file: an empty index, free to be written
  unreadable,  // it exists but could not be opened or read: no regular file,
               // a read error, longer than IDEA_FILE_MAX
  partial,     // a corrupt geometry line or entry stopped the reading
};

// The most bytes "ideas" may hold: a million names of 250 bytes.
constexpr size_t IDEA_FILE_MAX = size_t(256) << 20;

// Reads the first line into *geometry (zeros when it is not four numbers in
// range); false when it is not, and then *cut (when given) tells a file that
// ends inside that line, before its four numbers, from a corrupt one. The
// stream is left at the first entry.
bool idea_read_geometry(FILE* fp, IdeaGeometry* geometry, bool* cut = nullptr);
// Reads one entry: the length, the one blank the writer puts after it and
// that many bytes, then the white space after the name. When the file ends
// before the name does, the part there is is no name: `cut`, *name empty.
IdeaEntryRead idea_read_entry(FILE* fp, std::string* name);

// Opens "ideas" for reading: a regular file, read through a stream bounded by
// IDEA_FILE_MAX. Null with *error set (ENOENT for a missing file; see
// base/file_read.h); *st (when given) receives what the file is.
FILE* ideas_open(const char* path, int* error, struct stat* st = nullptr);

// Reads the file at path into *geometry and *names (cleared first), each
// name once, in file order (a repeated name is kept where it first came).
// Empty names are dropped. *listed, when given, receives the same names as
// a set (the duplicate check made while reading, so it is built once).
// *error, when given, receives why a file was unreadable (0 otherwise).
IdeaFileRead ideas_read_file(const char* path, IdeaGeometry* geometry,
                             std::vector<std::string>* names,
                             std::unordered_set<std::string>* listed = nullptr,
                             int* error = nullptr);
// The same over an open stream (for buffers); never "missing". expected is
// a guess of the number of entries, for sizing.
IdeaFileRead ideas_read_stream(FILE* fp, IdeaGeometry* geometry, std::vector<std::string>* names,
                               std::unordered_set<std::string>* listed = nullptr,
                               size_t expected = 0);

// The file's bytes for this geometry and these names.
std::string ideas_format(const IdeaGeometry& geometry, const std::vector<std::string>& names);
// Writes the file whole through a temporary file and a rename; 0 on
// success, else the errno of the first step that failed (the old file then
// stays as it was).
int ideas_write_file(const char* path, const IdeaGeometry& geometry,
                     const std::vector<std::string>& names);

// A remembered geometry made to fit a screen of this size: a size below 1 or
// above the screen falls back to 0 (the toolkit's default size), a position
// is kept inside the screen.
IdeaGeometry idea_geometry_clamp(IdeaGeometry geometry, int screen_width, int screen_height);

// The local file names of a dropped "text/uri-list": lines split at CR LF,
// empty lines and lines beginning with "#" skipped; a line with a ":" is a
// URI and names a file only when it is a "file:" URI of this machine (it is
// percent-decoded); a line without one is taken as a path. Lines that name
// no local file go to *refused when it is given.
std::vector<std::string> idea_uri_list_files(const char* data, size_t length,
                                             std::vector<std::string>* refused = nullptr);
