// Saves and loads killed half-way, in the real editor's batch mode with the
// file plug-ins: the editor or the plug-in is killed (SIGKILL) or
// terminated (SIGTERM) while the run's temporary file or working directory
// exists beside the file. The test polls for it, stops the editor and the
// plug-in, and sends the signal only once it has seen that the temporary is
// still there (a run that got past it first is run again). A plug-in that loses
// its editor, or is terminated, removes its working directory and
// temporaries before it ends;
// whatever a killed process leaves, the next save or load of that name
// removes, and the file itself is always a whole one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <map>

#include "base/file_write.h"
#include "tests/plug-ins/batch_editor.h"

namespace {

using batch::pdb_calls;
constexpr auto& q = batch::quoted;

// The calls that make an image $img with a layer $l of the given size and
// type; every pixel of the layer stays 0 (and transparent with alpha).
std::vector<std::string> image(int size, int base_type, int layer_type) {
  const std::string n = std::to_string(size);
  return {"img=kesp_image_new " + n + " " + n + " " + std::to_string(base_type),
          "l=kesp_layer_new $img " + n + " " + n + " " + std::to_string(layer_type) + " 'big' 100.0 0",
          "kesp_image_add_layer $img $l 0"};
}

enum class Format { kQlt, kIcon, kNative };
enum class Op { kSave, kLoad };

std::string save_call(Format format, const std::string& path) {
  switch (format) {
    case Format::kQlt: return "file_qlt_save 1 $img $l " + q(path) + " " + q(path) + " 0.75 0.0 1 0";
    case Format::kIcon: return "file_smallpix_save 1 $img $l " + q(path) + " " + q(path) + " 'big'";
    default: return "kesp_file_save 1 $img $l " + q(path) + " " + q(path);
  }
}
std::string load_call(const std::string& path) { return "a=kesp_file_load 1 " + q(path) + " " + q(path); }
// The start of the line of a call that succeeded.
std::string succeeded(const std::string& call) {
  const size_t name = call.find('=') == std::string::npos ? 0 : call.find('=') + 1;
  return call.substr(name, call.find(' ') - name) + " 3";
}

// The image each format saves: RGBA for qlt, gray for icons, RGB natively.
std::vector<std::string> image_for(Format format, int size) {
  switch (format) {
    case Format::kQlt: return image(size, 0, 1);
    case Format::kIcon: return image(size, 1, 2);
    default: return image(size, 0, 0);
  }
}

class KilledFileRuns : public ::testing::Test {
 protected:
  // Processes orphaned by a killed editor come to the test, which reaps
  // them: a zombie would still count as running.
  static void SetUpTestSuite() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // Starts the editor on the script (then a quit); its process ID.
  pid_t start(const std::string& command) {
    std::vector<std::string> args = {editor_.kesp(), "-n", "-b", command, "(kesp-quit 0)"};
    std::vector<std::string> env = editor_.environment();
    std::vector<char*> argv = c_strings(args), envp = c_strings(env);
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), envp.data(),
                       GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return -1;
    }
    return pid;
  }
  static std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> c;
    for (std::string& s : v) c.push_back(s.data());
    c.push_back(nullptr);
    return c;
  }

  // The entries of the temporary form of name beside it, with their process.
  std::map<std::string, pid_t> temporaries(const std::string& name) const {
    std::map<std::string, pid_t> found;
    const std::string prefix = "." + name + ".kesp-tmp-";
    for (const std::string& n : dir_entries(editor_.file(""))) {
      pid_t pid = 0;
      if (n.rfind(prefix, 0) == 0 && kesp_file_write_is_temporary_name(n.c_str(), &pid)) found[n] = pid;
    }
    return found;
  }

  // Polls until a new temporary of name appears (not one of `old`), and
  // inside it `member` when given; the temporary, or "" when the editor
  // ended first.
  std::string wait_for_temporary(const std::string& name, const std::string& member, pid_t editor,
                                 const std::map<std::string, pid_t>& old) {
    for (;;) {
      for (const auto& [entry, pid] : temporaries(name))
        if (!old.count(entry) &&
            (member.empty() || g_file_test(editor_.file(entry + "/" + member).c_str(), G_FILE_TEST_EXISTS)))
          return entry;
      if (waitpid(editor, nullptr, WNOHANG) == editor) return "";
      g_usleep(200);
    }
  }

  // Waits until the process has ended and is reaped (by the test when it is
  // the test's child or was orphaned to it); false after a minute.
  static bool reaped(pid_t pid) {
    for (int i = 0; i < 60000; i++) {
      const pid_t r = waitpid(pid, nullptr, WNOHANG);
      if (r == pid || (kill(pid, 0) != 0 && errno == ESRCH)) return true;
      g_usleep(1000);
    }
    return false;
  }

  // Runs the calls to their end in a new editor; the lines they wrote.
  std::string run(const std::vector<std::string>& calls) {
    const std::string out = editor_.file("calls");
    unlink(out.c_str());
    std::string log;
    const int status = editor_.run({pdb_calls(out, calls)}, &log, 300);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    return read_file(out);
  }

  batch::Editor editor_{{KESP_QLT_PATH, KESP_SMALLPIX_PATH}};
};

TEST_F(KilledFileRuns, TheNextSaveOrLoadLeavesNoTemporaryOfAKilledRun) {
  enum Victim { kEditor, kPlugIn };
  struct Case {
    const char* what;
    Format format;
    Op killed;          // what runs when the kill comes
    const char* member; // in the working directory, waited for before the kill ("": none)
    Victim victim;
    int signal;
    bool cleans_up;  // the plug-in removes its own temporaries: none left before the next run
    Op next;
  } cases[] = {
      {"qlt save, editor killed", Format::kQlt, Op::kSave, "", kEditor, SIGKILL, true, Op::kLoad},
      {"qlt save, editor terminated", Format::kQlt, Op::kSave, "l0.jpg", kEditor, SIGTERM, false, Op::kSave},
      {"qlt save, plug-in killed", Format::kQlt, Op::kSave, "l0.jpg", kPlugIn, SIGKILL, false, Op::kLoad},
      {"qlt save, plug-in terminated", Format::kQlt, Op::kSave, "l0.jpg", kPlugIn, SIGTERM, true, Op::kSave},
      {"qlt load, plug-in killed", Format::kQlt, Op::kLoad, "PRP", kPlugIn, SIGKILL, false, Op::kLoad},
      {"qlt load, editor killed", Format::kQlt, Op::kLoad, "", kEditor, SIGKILL, true, Op::kSave},
      {"icon save, plug-in killed", Format::kIcon, Op::kSave, "", kPlugIn, SIGKILL, false, Op::kSave},
      {"icon save, editor killed", Format::kIcon, Op::kSave, "", kEditor, SIGKILL, true, Op::kLoad},
      {"native save, editor killed", Format::kNative, Op::kSave, "", kEditor, SIGKILL, false, Op::kLoad},
      {"native save, editor terminated", Format::kNative, Op::kSave, "", kEditor, SIGTERM, true, Op::kSave},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* suffix = c.format == Format::kQlt ? "qltgz" : c.format == Format::kIcon ? "ico" : "tvd";
    const std::string name = "kept" + std::to_string(row++) + "." + suffix, path = editor_.file(name);
    // A whole file of that name first: big when its load is to be killed.
    std::vector<std::string> calls = image_for(c.format, c.killed == Op::kLoad ? 2000 : 8);
    calls.push_back(save_call(c.format, path));
    ASSERT_NE(run(calls).find(succeeded(calls.back())), std::string::npos);

    // The run that is killed.
    if (c.killed == Op::kSave) {
      calls = image_for(c.format, c.format == Format::kQlt ? 2000 : 4000);
      calls.push_back(save_call(c.format, path));
    } else {
      calls = {load_call(path)};
    }
    pid_t editor = -1, owner = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 20 && temporary.empty(); attempt++) {
      const std::map<std::string, pid_t> old = temporaries(name);
      editor = start(pdb_calls(editor_.file("killed-calls"), calls));
      ASSERT_GT(editor, 0);
      const std::string seen = wait_for_temporary(name, c.member, editor, old);
      if (seen.empty()) continue;  // the run ended before it was seen
      owner = temporaries(name).count(seen) ? temporaries(name).at(seen) : -1;
      // Held still, the run is where it was seen, or already past it.
      kill(editor, SIGSTOP);
      if (owner > 0 && owner != editor) kill(owner, SIGSTOP);
      if (owner > 0 && temporaries(name).count(seen) &&
          (!*c.member || g_file_test(editor_.file(seen + "/" + c.member).c_str(), G_FILE_TEST_EXISTS))) {
        temporary = seen;
        break;
      }
      kill(editor, SIGCONT);
      if (owner > 0 && owner != editor) kill(owner, SIGCONT);
      EXPECT_TRUE(reaped(editor));
      if (owner > 0) EXPECT_TRUE(reaped(owner));
    }
    ASSERT_FALSE(temporary.empty()) << "no run was caught while its temporary was there";
    ASSERT_EQ(kill(c.victim == kEditor ? editor : owner, c.signal), 0);
    // The others go on: a terminated process runs its handler, and a
    // plug-in whose editor is gone notices it.
    kill(editor, SIGCONT);
    if (owner != editor) kill(owner, SIGCONT);
    EXPECT_TRUE(reaped(editor));
    EXPECT_TRUE(reaped(owner));
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (c.cleans_up) {
      EXPECT_TRUE(temporaries(name).empty());
    } else {
      // The kill came while the temporary was there: it is still there.
      EXPECT_EQ(temporaries(name).count(temporary), 1u);
    }

    // The next save or load of the name: the file it finds is whole, and no
    // temporary of a process that has ended is left.
    calls = c.next == Op::kSave ? image_for(c.format, 8) : std::vector<std::string>{};
    calls.push_back(c.next == Op::kSave ? save_call(c.format, path) : load_call(path));
    const std::string lines = run(calls);
    EXPECT_NE(lines.find(succeeded(calls.back())), std::string::npos) << lines;
    EXPECT_TRUE(temporaries(name).empty());
    unlink(path.c_str());
  }
}

}  // namespace
