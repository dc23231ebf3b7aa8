// What a qlt archive may hold, checked before anything is extracted: plain
// files, those of the names the archive's writer gives its members ("PRP",
// "l0.jpg", "la0.jpg", "lm0.jpg", "c0.jpg" ...) each once. Directories,
// links, FIFOs, devices and long-name extensions are refused; a plain file
// of any other name ("README", "../x", "/abs", "d/PRP") is left out of the
// list, so it is never extracted. Extraction of the listed names alone
// (and no recursion into them) can neither block on a FIFO nor reach
// outside the working directory, and no member is read through a link.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

// The kind of a member name: 0 when it is none of the expected names.
enum QltMemberKind { QLT_MEMBER_NONE = 0, QLT_MEMBER_PRP, QLT_MEMBER_LAYER, QLT_MEMBER_ALPHA,
                     QLT_MEMBER_MASK, QLT_MEMBER_CHANNEL };

// "PRP" or l/la/lm/c followed by a decimal index (no sign, no leading zero,
// at most 6 digits) and ".jpg"; the index in *index when given.
QltMemberKind qlt_member_kind(const char* name, int* index = nullptr);

// Walks the headers of a tar archive read through read_block (512 bytes at
// the byte offset; false at the end of the data). The names of its members
// in order, or false with a message naming the first member refused (or
// the damage: a bad checksum, a size that runs past the end). Plain files
// of other names are passed over (see above).
bool qlt_tar_members(const std::function<bool(uint64_t offset, uint8_t* block)>& read_block,
                     std::vector<std::string>* names, std::string* error);

// The same for an open regular file of file_size bytes (read with pread:
// the descriptor's position stays where it was).
bool qlt_tar_fd_members(int fd, uint64_t file_size, std::vector<std::string>* names,
                        std::string* error);

// The same for a file, opened without following a link and only when it is
// a plain file.
bool qlt_tar_file_members(const std::string& path, std::vector<std::string>* names,
                          std::string* error);
