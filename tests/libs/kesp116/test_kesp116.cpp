// The plug-in library without the editor: each test forks a plug-in built on
// kesp116 (a run procedure of this file) and answers it as the editor would,
// over real pipes and the real wire protocol, recording what arrives: the
// tiles the plug-in sends back and the procedures it calls, in order.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "libs/kesp116/kesp116.h"
#include "pdb/wire/wire.h"
#include "pdb/wire/wire_messages.h"
#include "tests/support/kesp_test.h"
#include "tests/support/piped_child.h"
#include "tests/support/special_files.h"

namespace {

// The drawable the editor side serves: three 64 × 64 RGB tiles in a row,
// tile n filled with the byte 10 * (n + 1).
constexpr gint32 kDrawable = 5;
constexpr int kWidth = 192, kHeight = 64, kBpp = 3;
constexpr int kTileBytes = 64 * 64 * kBpp;
// What kesp_procedural_db_get_data finds stored: eight bytes.
gint8 kStored[8] = {1, 2, 3, 4, 5, 6, 7, 8};

PlugInParam status(int s) {
  PlugInParam p;
  memset(&p, 0, sizeof p);
  p.type = PDB_STATUS;
  p.data.d_status = s;
  return p;
}

PlugInParam int32(gint32 v) {
  PlugInParam p;
  memset(&p, 0, sizeof p);
  p.type = PDB_INT32;
  p.data.d_int32 = v;
  return p;
}

void marker(const char* name) {
  int n = 0;
  PlugInParam* values = kesp_run_procedure(name, &n, PDB_END);
  kesp_free_return_values(values, n);
}

// ---- The plug-in's side (runs in the child).

PlugInParam child_values[6];

void fill_tile(KespTile* t, guchar v) { memset(t->data, v, t->ewidth * t->eheight * t->bpp); }

void child_run(char* name, int, PlugInParam*, int* nreturn, PlugInParam** ret) {
  std::string n = name;
  child_values[0] = status(PDB_SUCCESS);
  *nreturn = 1;
  *ret = child_values;
  if (n == "written_then_released_clean") {
    // Kept in a cache, written, released dirty; then read and released clean.
    kesp_tile_cache_set_size(4);
    KespPlugInDrawable* d = kesp_drawable_get(kDrawable);
    KespTile* t = kesp_drawable_get_tile(d, FALSE, 0, 1);
    kesp_tile_ref(t);
    fill_tile(t, 0x77);
    kesp_tile_unref(t, TRUE);
    kesp_tile_ref(t);
    kesp_tile_unref(t, FALSE);
    // The same through pixel regions: a row set, then read back.
    KespPixelRgn rgn;
    kesp_pixel_rgn_init(&rgn, d, 0, 0, kWidth, kHeight, TRUE, FALSE);
    std::vector<guchar> row(size_t(64 * kBpp), 0x99);
    kesp_pixel_rgn_set_row(&rgn, row.data(), 128, 3, 64);
    kesp_pixel_rgn_get_row(&rgn, row.data(), 128, 3, 64);
    marker("before_detach");
    kesp_drawable_detach(d);
  } else if (n == "size_checked_read") {
    guint8 buffer[16];
    memset(buffer, 0xab, sizeof buffer);
    gboolean wrong_size = kesp_procedural_db_get_data_checked("key", buffer, 4);
    bool untouched = true;
    for (guint8 b : buffer) untouched = untouched && b == 0xab;
    gboolean right_size = kesp_procedural_db_get_data_checked("key", buffer, 8);
    child_values[1] = int32(wrong_size);
    child_values[2] = int32(untouched);
    child_values[3] = int32(right_size);
    child_values[4] = int32(memcmp(buffer, kStored, 8) == 0 && buffer[8] == 0xab);
    *nreturn = 5;
  } else if (n == "eviction") {
    // Room for two: the third tile released evicts the first, which was
    // written, so it must go back to the editor now.
    kesp_tile_cache_set_size(2);
    KespPlugInDrawable* d = kesp_drawable_get(kDrawable);
    for (int col = 0; col < 3; col++) {
      KespTile* t = kesp_drawable_get_tile(d, FALSE, 0, col);
      kesp_tile_ref(t);
      fill_tile(t, guchar(0xa0 + col));
      kesp_tile_unref(t, TRUE);
    }
    marker("before_detach");
    kesp_drawable_detach(d);
  } else {
    child_values[0] = status(PDB_CALLING_ERROR);
  }
}

[[noreturn]] void child_main(int read_fd, int write_fd) {
  alarm(20);  // a test that goes wrong must not leave the child behind
  char rfd[16], wfd[16];
  g_snprintf(rfd, sizeof rfd, "%d", read_fd);
  g_snprintf(wfd, sizeof wfd, "%d", write_fd);
  char prog[] = "kesp116-test", kesp[] = "-kesp", w64[] = "64", h64[] = "64";
  char* argv[] = {prog, kesp, rfd, wfd, w64, h64, nullptr};
  PLUG_IN_INFO info = {nullptr, nullptr, nullptr, child_run};
  kesp_set_plug_in_info(&info);
  _exit(kesp_plug_in_main(6, argv));
}

// ---- The editor's side (the test process).

gboolean direct_write(GIOChannel* ch, const guint8* buf, gulong count) {
  int fd = g_io_channel_unix_get_fd(ch);
  while (count > 0) {
    ssize_t n = write(fd, buf, count);
    if (n <= 0) return FALSE;
    buf += n;
    count -= gulong(n);
  }
  return TRUE;
}
gboolean no_flush(GIOChannel*) { return TRUE; }

struct Editor {
  std::vector<std::string> events;      // "put <tile>" and "call <name>", in order
  std::vector<std::vector<guint8>> put;  // the bytes of each tile sent back, by tile
  std::vector<PlugInParam> returned;    // the run's values
  bool finished = false;
};

class Kesp116 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wire_messages_init();
    wire_set_writer(direct_write);
    wire_set_flusher(no_flush);
  }

  // Starts the plug-in, runs the procedure and serves the plug-in until it
  // returns; every exchange is checked on the way.
  Editor run(const char* procedure) {
    Editor e;
    e.put.resize(3);
    PipedChild child;
    if (!piped_child_start(&child, child_main)) {
      ADD_FAILURE() << "pipe";
      return e;
    }
    rd_ = child.read;
    wr_ = child.write;
    PlugInConfig config = {3, 64, 64, -1, 1.0, 0, 0, {6, 7, 4, 24}, -1};
    PlugInProcRun run = {const_cast<gchar*>(procedure), 0, nullptr};
    EXPECT_TRUE(wire_send_config(wr_, &config) && wire_send_proc_run(wr_, &run));
    while (!e.finished && serve(&e)) {
    }
    const int st = piped_child_finish(&child);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child status " << st;
    EXPECT_TRUE(e.finished);
    return e;
  }

  bool read(WireMessage* msg) {
    struct pollfd p = {g_io_channel_unix_get_fd(rd_), POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) {
      ADD_FAILURE() << "the plug-in stopped talking";
      return false;
    }
    if (!wire_read_msg(rd_, msg)) {
      ADD_FAILURE() << "read failed";
      return false;
    }
    return true;
  }

  void reply(const char* name, std::vector<PlugInParam> values) {
    PlugInProcRun ret = {const_cast<gchar*>(name), guint32(values.size()), values.data()};
    EXPECT_TRUE(wire_send_proc_return(wr_, &ret));
  }

  bool serve(Editor* e) {
    WireMessage msg;
    if (!read(&msg)) return false;
    bool ok = true;
    if (msg.type == MSG_PROC_RUN) {
      auto* call = static_cast<PlugInProcRun*>(msg.data);
      std::string name = call->name;
      e->events.push_back("call " + name);
      if (name == "kesp_drawable_width") {
        reply(call->name, {status(PDB_SUCCESS), int32(kWidth)});
      } else if (name == "kesp_drawable_height") {
        reply(call->name, {status(PDB_SUCCESS), int32(kHeight)});
      } else if (name == "kesp_drawable_bytes") {
        reply(call->name, {status(PDB_SUCCESS), int32(kBpp)});
      } else if (name == "kesp_procedural_db_get_data") {
        PlugInParam block;
        memset(&block, 0, sizeof block);
        block.type = PDB_INT8ARRAY;
        block.data.d_int8array = kStored;
        reply(call->name, {status(PDB_SUCCESS), int32(8), block});
      } else {
        reply(call->name, {status(PDB_SUCCESS)});
      }
    } else if (msg.type == MSG_TILE_REQ) {
      auto* req = static_cast<PlugInTileReq*>(msg.data);
      if (req->drawable_ID == -1) {
        ok = take_tile(e);
      } else {
        std::vector<guint8> bytes(kTileBytes, guint8(10 * (req->tile_num + 1)));
        PlugInTileData data = {req->drawable_ID, req->tile_num, req->shadow, kBpp, 64, 64, 0,
                               bytes.data()};
        EXPECT_TRUE(wire_send_tile_data(wr_, &data));
        WireMessage ack;
        ok = read(&ack);
        if (ok) {
          EXPECT_EQ(ack.type, MSG_TILE_ACK);
          wire_destroy(&ack);
        }
      }
    } else if (msg.type == MSG_PROC_RETURN) {
      auto* ret = static_cast<PlugInProcRun*>(msg.data);
      // Status and numbers only: copies need nothing of the message.
      for (guint32 i = 0; i < ret->nparams; i++) e->returned.push_back(ret->params[i]);
      e->finished = true;
    } else {
      ADD_FAILURE() << "unexpected message " << msg.type;
      ok = false;
    }
    wire_destroy(&msg);
    return ok;
  }

  // The plug-in sends a tile: invite it, take the data, acknowledge.
  bool take_tile(Editor* e) {
    PlugInTileData invite;
    memset(&invite, 0, sizeof invite);
    invite.drawable_ID = -1;
    EXPECT_TRUE(wire_send_tile_data(wr_, &invite));
    WireMessage msg;
    if (!read(&msg)) return false;
    EXPECT_EQ(msg.type, MSG_TILE_DATA);
    auto* data = static_cast<PlugInTileData*>(msg.data);
    bool ok = msg.type == MSG_TILE_DATA && data->drawable_ID == kDrawable && data->tile_num >= 0 &&
              data->tile_num < 3 && data->width * data->height * data->bpp == kTileBytes;
    EXPECT_TRUE(ok);
    if (ok) {
      e->events.push_back("put " + std::to_string(data->tile_num));
      e->put[size_t(data->tile_num)].assign(data->data, data->data + kTileBytes);
    }
    wire_destroy(&msg);
    EXPECT_TRUE(wire_send_tile_ack(wr_));
    return ok;
  }

  GIOChannel* rd_ = nullptr;
  GIOChannel* wr_ = nullptr;
};

std::vector<guint8> tile_of(guint8 v) { return std::vector<guint8>(kTileBytes, v); }

// Releasing a tile clean after it was written keeps it dirty: what was
// written reaches the editor at the detach.
TEST_F(Kesp116, ATileReleasedCleanAfterItWasWrittenIsStillSentBack) {
  Editor e = run("written_then_released_clean");
  EXPECT_EQ(e.put[1], tile_of(0x77));
  // Row 3 of tile 2 holds the row set through the region, the rest is as fetched.
  std::vector<guint8> expected = tile_of(30);
  memset(expected.data() + 3 * 64 * kBpp, 0x99, 64 * kBpp);
  EXPECT_EQ(e.put[2], expected);
  std::vector<std::string> puts;
  for (const std::string& ev : e.events)
    if (ev.rfind("put ", 0) == 0) puts.push_back(ev);
  EXPECT_EQ(puts.size(), 2u);
}

// A size-checked read refuses a stored block of another size and leaves the
// buffer untouched; the right size is copied exactly.
TEST_F(Kesp116, ASizeCheckedReadRefusesABlockOfAnotherSize) {
  Editor e = run("size_checked_read");
  ASSERT_EQ(e.returned.size(), 5u);
  EXPECT_EQ(e.returned[0].data.d_status, PDB_SUCCESS);
  EXPECT_EQ(e.returned[1].data.d_int32, 0) << "a 4-byte read of an 8-byte block succeeded";
  EXPECT_EQ(e.returned[2].data.d_int32, 1) << "the refused read changed the buffer";
  EXPECT_EQ(e.returned[3].data.d_int32, 1);
  EXPECT_EQ(e.returned[4].data.d_int32, 1);
}

// The cache's eviction writes a dirty tile back at once; nothing written is
// lost.
TEST_F(Kesp116, EvictionFromTheTileCacheSendsADirtyTileBack) {
  Editor e = run("eviction");
  for (int t = 0; t < 3; t++) EXPECT_EQ(e.put[size_t(t)], tile_of(guint8(0xa0 + t))) << t;
  auto at = [&](const std::string& ev) {
    return std::find(e.events.begin(), e.events.end(), ev) - e.events.begin();
  };
  EXPECT_LT(at("put 0"), at("call before_detach"));
  EXPECT_GT(at("put 1"), at("call before_detach"));
  EXPECT_GT(at("put 2"), at("call before_detach"));
}

// The personal gtkrc a plug-in's toolkit start parses: the text of a
// regular file (also through a link) up to 16 MiB; nothing, at once and
// with the reader's message, for a FIFO, a link to an endless device, a
// directory or a larger file; nothing and no message when it is missing.
TEST(Kesp116Gtkrc, OnlyARegularFileOfAtMost16MiBIsRead) {
  TempDir home;
  const std::string personal = home.file(".kesp-1.1"), gtkrc = personal + "/gtkrc";
  ASSERT_EQ(mkdir(personal.c_str(), 0700), 0);
  const std::string style = "style \"s\" { bg[NORMAL] = \"#102030\" }\n";
  ASSERT_TRUE(write_file(home.file("style"), style));
  auto sized = [](off_t size) {
    return [size](const std::string& p) { return write_file(p, "") && truncate(p.c_str(), size) == 0; };
  };
  struct Case {
    std::string what;
    std::function<bool(const std::string&)> make;
    std::string text;    // what is read; "NULL" for nothing
    std::string reason;  // the message's reason; "" for none
  };
  std::vector<Case> cases = {
      {"missing", [](const std::string&) { return true; }, "NULL", ""},
      {"a regular file", [&](const std::string& p) { return write_file(p, style); }, style, ""},
      {"a link to a regular file",
       [&](const std::string& p) { return symlink(home.file("style").c_str(), p.c_str()) == 0; },
       style, ""},
      {"16 MiB", sized(off_t(16) << 20), "", ""},  // zero bytes: an empty text
      {"one byte over 16 MiB", sized((off_t(16) << 20) + 1), "NULL", "larger than this reader takes"},
  };
  for (const SpecialFile& s : special_files())
    cases.push_back({s.what, s.make, "NULL", s.reason()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remove(gtkrc.c_str());
    ASSERT_TRUE(c.make(gtkrc));
    const ChildRun run = run_in_child([&] {
      g_setenv("HOME", home.path().c_str(), TRUE);
      char* text = kesp_gtkrc_read();
      const std::string got = text ? text : "NULL";
      g_free(text);
      return got;
    });
    ASSERT_TRUE(run.ended) << "the read did not end";
    EXPECT_EQ(run.value, c.text);
    const std::string message = "Could not read \"" + gtkrc + "\"";
    if (c.reason.empty())
      EXPECT_EQ(run.err.find(message), std::string::npos) << run.err;
    else
      EXPECT_NE(run.err.find(message + ": " + c.reason + "\n"), std::string::npos) << run.err;
  }
}

}  // namespace
