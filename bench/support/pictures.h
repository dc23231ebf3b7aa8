// Pictures in PNM files and the peer programs run as children that make or
// check them, for the tests and benchmarks of the plug-in programs.
#pragma once

#include <glib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace plugtest {

struct Picture {
  int width = 0, height = 0, bpp = 0;  // bpp 1 (PGM) or 3 (PPM)
  std::vector<uint8_t> pixels;
  uint8_t& at(int x, int y, int c) {
    return pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(bpp) + size_t(c)];
  }
  uint8_t at(int x, int y, int c) const {
    return pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(bpp) + size_t(c)];
  }
};

inline bool write_pnm(const std::string& path, const Picture& p) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P%d\n%d %d\n255\n", p.bpp == 1 ? 5 : 6, p.width, p.height);
  bool ok = fwrite(p.pixels.data(), 1, p.pixels.size(), f) == p.pixels.size();
  return fclose(f) == 0 && ok;
}

// Reads a binary PGM or PPM of maxval 255 (comment lines allowed); width 0
// when it cannot.
inline Picture read_pnm(const std::string& path) {
  Picture p;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return p;
  // The four header numbers, skipping comments.
  auto number = [f](int* v) {
    int ch;
    while ((ch = fgetc(f)) != EOF) {
      if (ch == '#') {
        while ((ch = fgetc(f)) != EOF && ch != '\n') {
        }
      } else if (!g_ascii_isspace(ch)) {
        ungetc(ch, f);
        return fscanf(f, "%d", v) == 1;
      }
    }
    return false;
  };
  int kind = 0, w = 0, h = 0, maxval = 0;
  if (fgetc(f) == 'P' && fscanf(f, "%d", &kind) == 1 && number(&w) && number(&h) &&
      number(&maxval) && (kind == 5 || kind == 6) && maxval == 255 && fgetc(f) != EOF) {
    p.bpp = kind == 5 ? 1 : 3;
    p.pixels.resize(size_t(w) * size_t(h) * size_t(p.bpp));
    if (fread(p.pixels.data(), 1, p.pixels.size(), f) == p.pixels.size()) {
      p.width = w;
      p.height = h;
    }
  }
  fclose(f);
  return p;
}

// Reads a float PFM ("Pf" gray, "PF" colour, little-endian, rows from
// the top as vips writes them) as bytes, each value rounded to the nearest level and clamped.
inline Picture read_pfm_rounded(const std::string& path) {
  Picture p;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return p;
  char kind = 0;
  int w = 0, h = 0;
  double scale = 0;
  if (fgetc(f) == 'P' && (kind = char(fgetc(f))) && (kind == 'f' || kind == 'F')) {
    // Skip a comment line that vips writes after the magic.
    int ch = fgetc(f);
    while (ch != EOF && g_ascii_isspace(ch)) ch = fgetc(f);
    if (ch == '#')
      while ((ch = fgetc(f)) != EOF && ch != '\n') {
      }
    else
      ungetc(ch, f);
    if (fscanf(f, "%d %d %lf", &w, &h, &scale) == 3 && scale < 0 && fgetc(f) != EOF) {
      const int bpp = kind == 'f' ? 1 : 3;
      std::vector<float> v(size_t(w) * size_t(h) * size_t(bpp));
      if (fread(v.data(), sizeof(float), v.size(), f) == v.size()) {
        p = Picture{w, h, bpp, std::vector<uint8_t>(v.size())};
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w * bpp; x++) {
            const double value = std::round(v[size_t(y) * size_t(w * bpp) + size_t(x)]);
            p.pixels[size_t(y) * size_t(w * bpp) + size_t(x)] =
                uint8_t(std::clamp(value, 0.0, 255.0));
          }
      }
    }
  }
  fclose(f);
  return p;
}

// Runs a program with an argument vector (no shell); its exit status, or
// -1 when it could not run or was killed. Output goes to *output.
inline int run_tool(std::vector<std::string> args, std::string* output = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char *out = nullptr, *err = nullptr;
  int status = -1;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    &err, &status, &error)) {
    g_clear_error(&error);
    return -1;
  }
  if (output) *output = std::string(out ? out : "") + (err ? err : "");
  g_free(out);
  g_free(err);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A test picture with smooth areas, edges and noise.
inline Picture photo(int width, int height, int bpp, unsigned seed = 7) {
  Picture p{width, height, bpp, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(bpp))};
  unsigned s = seed;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < bpp; c++) {
        s = s * 1103515245u + 12345u;
        int v = ((x * (3 + c)) ^ (y * 5)) & 127;
        if ((x / 16 + y / 12) % 2) v += 100;
        v += int((s >> 16) % 24);
        p.at(x, y, c) = uint8_t(std::min(v, 255));
      }
  return p;
}

}  // namespace plugtest
