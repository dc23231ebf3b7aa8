// PORT: the native format's reach into the image's paths.
//
// An image's paths record belongs to the paths dialog, which sits above the
// file handling and which file handling may not include. The format reads
// and writes paths in the plain form below and hands them across this port;
// the paths subsystem installs its table when it starts (building its
// records with path_point_new, path_new and pathimagelist_new, and setting
// them with kesp_image_set_paths). Until then, and in programs that install
// nothing, an image has no paths: nothing is written, and paths read from a
// file are dropped.
//
// Installing copies the table; null members take the default; installing
// null restores both defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KespImage;

struct TvdPathPoint {
  uint32_t type;  // 1 anchor, 2 control
  double x, y;

  bool operator==(const TvdPathPoint&) const = default;
};

struct TvdPath {
  std::string name;
  bool has_name = true;  // FALSE: the file stored no name
  uint32_t locked = 0;
  uint8_t state = 0;
  uint32_t closed = 0;
  uint32_t path_type = 1;  // 1 Bezier
  uint32_t tattoo = 0;     // 0: the paths subsystem gives a new one
  std::vector<TvdPathPoint> points;

  bool operator==(const TvdPath&) const = default;
};

struct TvdPaths {
  uint32_t last_selected_row = 0;
  std::vector<TvdPath> paths;

  bool operator==(const TvdPaths&) const = default;
};

struct TvdPathsPort {
  // The image's paths record in plain form; FALSE when it has none.
  bool (*get)(KespImage* image, TvdPaths* out);
  // Makes these the image's paths record (the image being loaded).
  void (*set)(KespImage* image, const TvdPaths& paths);
};

void tvd_paths_port_install(const TvdPathsPort* port);
const TvdPathsPort& tvd_paths_port();
