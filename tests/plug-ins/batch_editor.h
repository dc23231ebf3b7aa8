// The real editor in batch mode for the plug-in programs: a private
// personal directory whose plug-in folder holds the programs under test and
// the scripting extension's test stand-in; a script builds an image from a
// PNM fixture through the procedure database, runs a filter and writes the
// resulting pixels out, one procedure call per line.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/plug-ins/plug_in_support.h"
#include "tests/support/kesp_test.h"

namespace batch {

class Editor {
 public:
  explicit Editor(const std::vector<std::string>& programs) {
    kesp_ = kesp_test_binary_dir() + "/app/kesp";
    personal_ = home_.file("personal");
    mkdir(personal_.c_str(), 0700);
    write_file(personal_ + "/kesprc", "(undo-levels 3)\n");
    const std::string plug_ins = personal_ + "/plug-ins";
    mkdir(plug_ins.c_str(), 0700);
    std::vector<std::string> all = programs;
    all.push_back(KESP_QUILL_EVAL_PATH);
    for (const std::string& p : all) {
      const std::string base = p.substr(p.rfind('/') + 1);
      if (symlink(p.c_str(), (plug_ins + "/" + base).c_str()) != 0) ADD_FAILURE() << p;
    }
  }
  const std::string& kesp() const { return kesp_; }
  std::string file(const std::string& name) const { return home_.file(name); }
  std::vector<std::string> environment() const {
    std::vector<std::string> env = {"HOME=" + home_.path(), "KESP_DIRECTORY=" + personal_,
                                    "KESP_DATADIR=" + kesp_test_source_dir() + "/data",
                                    "LC_ALL=C", "PATH=/usr/bin:/bin"};
    for (const char* name : {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* v = getenv(name)) env.push_back(std::string(name) + "=" + v);
    return env;
  }

  // Runs the commands in batch mode without an interface, then quits; the
  // wait status. Output of the editor goes to *output.
  int run(const std::vector<std::string>& commands, std::string* output, int seconds = 60) const {
    std::vector<std::string> args = {"timeout", std::to_string(seconds), kesp_, "-n", "-b"};
    for (const std::string& c : commands) args.push_back(c);
    args.push_back("(kesp-quit 0)");
    return spawn(args, output);
  }

  int spawn(std::vector<std::string> args, std::string* output) const {
    std::vector<std::string> env = environment();
    auto cvec = [](std::vector<std::string>& v) {
      std::vector<char*> c;
      for (auto& s : v) c.push_back(s.data());
      c.push_back(nullptr);
      return c;
    };
    auto argv = cvec(args);
    auto envp = cvec(env);
    char *out = nullptr, *err = nullptr;
    int status = -1;
    if (!g_spawn_sync(nullptr, argv.data(), envp.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      &out, &err, &status, nullptr))
      return -1;
    if (output) *output = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    return status;
  }

 private:
  TempDir home_;
  std::string kesp_, personal_;
};

// A name (a path) as one argument of a call line: 'NAME'.
inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The batch command that makes the call lines ("img=kesp_image_new 8 8 0",
// "kesp_image_add_layer $img $l 0" ...) one after the other, each writing
// what it returned as a line of the file out.
inline std::string pdb_calls(const std::string& out, const std::vector<std::string>& calls) {
  std::string s = "(pdb-calls \"" + out + "\"";
  for (const std::string& c : calls) s += " \"" + c + "\"";
  return s + ")";
}

inline std::string hex(const uint8_t* p, int n) {
  std::string s;
  char b[3];
  for (int i = 0; i < n; i++) {
    snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// The calls that build an RGB image of the picture ($img, $layer), then the
// filter call, then a read of every pixel of a result of width x height.
inline std::string script(const std::string& out, const plugtest::Picture& p,
                          const std::string& filter, int width, int height) {
  std::string s = "(pdb-calls \"" + out + "\" \"img=kesp_image_new " + std::to_string(p.width) +
                  " " + std::to_string(p.height) + " 0\" \"layer=kesp_layer_new $img " +
                  std::to_string(p.width) + " " + std::to_string(p.height) +
                  " 0 'Background' 100.0 0\" \"kesp_image_add_layer $img $layer 0\"";
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      s += " \"kesp_drawable_set_pixel $layer " + std::to_string(x) + " " + std::to_string(y) +
           " 3 " + hex(&p.pixels[(size_t(y) * p.width + x) * 3], 3) + "\"";
  s += " \"" + filter + "\" \"kesp_drawable_offsets $layer\" \"kesp_image_width $img\"";
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      s += " \"kesp_drawable_get_pixel $layer " + std::to_string(x) + " " + std::to_string(y) + "\"";
  return s + ")";
}

struct Result {
  std::string filter_line, offsets_line, width_line;
  plugtest::Picture picture;
  int bad_lines = 0;
};

// The lines the script wrote: the filter's, then the result's pixels.
inline Result parse(const std::string& text, const plugtest::Picture& in, int width, int height) {
  Result r;
  r.picture = plugtest::Picture{width, height, 3, {}};
  std::istringstream lines(text);
  std::string line;
  int n = 0;
  const int builds = 3 + in.width * in.height;
  while (std::getline(lines, line)) {
    if (n < builds) {
      // "NAME STATUS VALUE...": every build call succeeded.
      const size_t space = line.find(' ');
      if (space == std::string::npos || line.compare(space, 2, " 3") != 0 ||
          (line.size() > space + 2 && line[space + 2] != ' ')) r.bad_lines++;
    } else if (n == builds) {
      r.filter_line = line;
    } else if (n == builds + 1) {
      r.offsets_line = line;
    } else if (n == builds + 2) {
      r.width_line = line;
    } else {
      const std::string prefix = "kesp_drawable_get_pixel 3 3 ";
      if (line.rfind(prefix, 0) != 0 || line.size() != prefix.size() + 6) {
        r.bad_lines++;
      } else {
        for (int c = 0; c < 3; c++)
          r.picture.pixels.push_back(uint8_t(std::stoi(line.substr(prefix.size() + 2 * c, 2), nullptr, 16)));
      }
    }
    n++;
  }
  return r;
}

}  // namespace batch
