// The paths property of the native format in plain form.
//
// An image's paths record belongs to the paths dialog, which sits above the
// file handling and which file handling may not include. The format reads
// and writes paths in the plain form below and hands them across the files'
// paths port (files/files_ports.h); the paths subsystem builds its records
// from them (path_point_new, path_new and pathimagelist_new, set with
// kesp_image_set_paths).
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
