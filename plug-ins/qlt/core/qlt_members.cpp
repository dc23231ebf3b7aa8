/*
 * Walks a tar archive and lists the members whose names follow a fixed pattern, refusing the
 * archive when its structure does not hold. A path is opened and checked, its descriptor is
 * wrapped in a function that reads 512-byte blocks, and the walker uses that function to go from
 * header to header. The walker touches no file itself, so it can run over any source of blocks.
 * The names are meaningful only after a true result, as a failure can leave those found so far.
 */
#include "plug-ins/qlt/core/qlt_members.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

QltMemberKind qlt_member_kind(const char* name, int* index) {
  if (!name) return QLT_MEMBER_NONE;
  if (strcmp(name, "PRP") == 0) return QLT_MEMBER_PRP;
  QltMemberKind kind;
  const char* p;
  // The two-letter prefixes must be tried before the single "l"; otherwise "la3.jpg" would be
  // taken for a layer and fail at the "a".
  if (strncmp(name, "la", 2) == 0) {
    kind = QLT_MEMBER_ALPHA;
    p = name + 2;
  } else if (strncmp(name, "lm", 2) == 0) {
    kind = QLT_MEMBER_MASK;
    p = name + 2;
  } else if (name[0] == 'l') {
    kind = QLT_MEMBER_LAYER;
    p = name + 1;
  } else if (name[0] == 'c') {
    kind = QLT_MEMBER_CHANNEL;
    p = name + 1;
  } else {
    return QLT_MEMBER_NONE;
  }
  int digits = 0, value = 0;
  while (p[digits] >= '0' && p[digits] <= '9' && digits < 7) value = value * 10 + (p[digits++] - '0');
  // Up to seven digits are read so that a seventh shows the number is too long; six at most keeps
  // it at 999999. Refusing leading zeros gives each number one spelling: "l0.jpg" and "l10.jpg"
  // pass, "l01.jpg" does not.
  if (digits == 0 || digits > 6 || (p[0] == '0' && digits > 1) || strcmp(p + digits, ".jpg") != 0)
    return QLT_MEMBER_NONE;
  // Written only for a numbered member, so for "PRP" or no match the caller's value stays as it
  // was.
  if (index) *index = value;
  return kind;
}

namespace {

// An octal field of the header; false when it is not one.
bool octal(const uint8_t* field, int len, uint64_t* out) {
  uint64_t v = 0;
  int i = 0;
  while (i < len && field[i] == ' ') i++;
  int digits = 0;
  for (; i < len && field[i] >= '0' && field[i] <= '7'; i++, digits++) {
    // Stops before the multiplication by 8 could overflow 64 bits.
    if (v >> 60) return false;
    v = v * 8 + (field[i] - '0');
  }
  for (; i < len; i++)
    if (field[i] != ' ' && field[i] != '\0') return false;
  *out = v;
  return digits > 0;
}

bool zero_block(const uint8_t* b) {
  for (int i = 0; i < 512; i++)
    if (b[i]) return false;
  return true;
}

std::string field_text(const uint8_t* field, int len) {
  int n = 0;
  while (n < len && field[n]) n++;
  std::string s(reinterpret_cast<const char*>(field), size_t(n));
  // Control bytes become "?" so that the name can be put into an error message; such a name
  // matches no member kind.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return s;
}

}  // namespace

bool qlt_tar_members(const std::function<bool(uint64_t offset, uint8_t* block)>& read_block,
                     std::vector<std::string>* names, std::string* error) {
  names->clear();
  std::set<std::string> seen;
  uint8_t h[512];
  uint64_t offset = 0;
  for (;;) {
    if (!read_block(offset, h)) {
      *error = "the archive ends inside its headers";
      return false;
    }
    // Blocks after the first all-zero one are not read, and an archive starting with one gives an
    // empty list and success.
    if (zero_block(h)) return true;  // the end marker
    uint64_t sum = 0, stored = 0, size = 0;
    // The tar checksum is taken with its own eight bytes, 148 to 155, counted as spaces.
    for (int i = 0; i < 512; i++) sum += (i >= 148 && i < 156) ? ' ' : h[i];
    if (!octal(h + 148, 8, &stored) || stored != sum) {
      *error = "the archive is damaged (a header's checksum is wrong)";
      return false;
    }
    const std::string name = field_text(h, 100);
    const char type = char(h[156]);
    // Both values mark a plain file in tar; a link or directory makes the whole archive fail.
    if (type != '0' && type != '\0') {
      *error = "member \"" + name + "\" is not a plain file";
      return false;
    }
    if (!octal(h + 124, 12, &size)) {
      *error = "member \"" + name + "\": its size is damaged";
      return false;
    }
    // A plain file of another name (a note beside the members, a name in a
    // directory, one of 100 characters) is passed over: it is not listed,
    // so it is never extracted.
    const bool expected = memchr(h, 0, 100) != nullptr && h[345] == 0 &&
                          qlt_member_kind(name.c_str()) != QLT_MEMBER_NONE;
    if (expected && !seen.insert(name).second) {
      *error = "member \"" + name + "\" is in the archive twice";
      return false;
    }
    if (expected) names->push_back(name);
    // Data fills whole blocks: 0 bytes need none, 512 need one and 513 need two.
    const uint64_t data_blocks = (size + 511) / 512;
    if (data_blocks > (uint64_t(1) << 50)) {
      *error = "member \"" + name + "\": its size is damaged";
      return false;
    }
    // The member's last block must be there.
    if (data_blocks > 0 && !read_block(offset + 512 * data_blocks, h)) {
      *error = "member \"" + name + "\" runs past the end of the archive";
      return false;
    }
    // Steps over the header and its data, 1536 bytes for a member of 513. By now h may hold the
    // member's last data block, so header fields must be read before this point.
    offset += 512 * (1 + data_blocks);
  }
}

bool qlt_tar_fd_members(int fd, uint64_t file_size, std::vector<std::string>* names,
                        std::string* error) {
  return qlt_tar_members(
      [&](uint64_t offset, uint8_t* block) {
        if (offset + 512 > file_size) return false;
        // pread leaves the descriptor's position alone, and a short read counts as a missing
        // block.
        return pread(fd, block, 512, off_t(offset)) == 512;
      },
      names, error);
}

bool qlt_tar_file_members(const std::string& path, std::vector<std::string>* names,
                          std::string* error) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps open from
  // waiting on a named pipe. The type is then checked on the open descriptor, so it is the file
  // being read that was checked.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "\"" + path + "\" is no plain file" + (fd < 0 ? std::string(": ") + strerror(errno) : "");
    if (fd >= 0) close(fd);
    return false;
  }
  const bool ok = qlt_tar_fd_members(fd, uint64_t(st.st_size), names, error);
  close(fd);
  return ok;
}
