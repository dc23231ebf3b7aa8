// Message handling on a plug-in record without a process: the test plays the
// plug-in's side of two real pipes and reads the host's replies.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "bench/support/plug_in_test_host.h"
#include "pdb/procs/misc_cmds.h"
#include "pdb/procs/procs_ports.h"
#include "tests/pdb/wire/wire_test_util.h"
#include "tests/support/kesp_test.h"

namespace {

// A record that is open but has no process (pid 0: closing it neither sends
// nor kills nor waits).
PlugIn* processless(GIOChannel* read, GIOChannel* write) {
  PlugIn* p = plug_in_new("/bin/true");
  p->my_read = read;
  p->my_write = write;
  p->open = TRUE;
  return p;
}

// The fixture crosses two pipes: `a` carries bytes from peer_ to host_, and `b` carries the host's
// answers to replies_. Everything runs on one thread, so whatever the host will wait for must be
// in pipe `a` before the handler is called.
class PlugInHandlers : public KespTest {
 protected:
  static void SetUpTestSuite() { testhost::init(); }
  void SetUp() override {
    KespTest::SetUp();
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    host_ = processless(binary_channel(a[0]), binary_channel(b[1]));
    // peer_ gets no read channel because the tests take the host's answers straight from replies_.
    peer_ = processless(nullptr, binary_channel(a[1]));
    replies_ = binary_channel(b[0]);
    // With 64-pixel tiles, 130 x 70 gives three columns (64, 64 and 2 wide) and two rows (64 and 6
    // high), so tiles 0 to 5 include every kind of edge. Each byte is x + y + channel, which lets
    // a test work out what any position should hold.
    drawable_ = testhost::make_drawable(130, 70, 0, [](int x, int y, int c) { return x + y + c; });
  }
  void TearDown() override {
    plug_in_destroy(host_);
    plug_in_destroy(peer_);
    release(&replies_);
    // Fails if a test or a handler left a push without its pop.
    EXPECT_EQ(current_plug_in, nullptr);
    KespTest::TearDown();
  }

  // Writes a message as the plug-in would.
  template <typename Send>
  void as_plug_in(Send send) {
    plug_in_push(peer_);
    ASSERT_TRUE(send(peer_->my_write));
    plug_in_pop();
  }
  // Hands the message to the handler directly, without passing it through the pipe. The data stays
  // the caller's and may live on its stack. Only what the handler itself reads afterwards, such as
  // a tile or an acknowledgement, comes from pipe `a`.
  void handle(int type, gpointer data) {
    WireMessage msg = {type, data};
    plug_in_push(host_);
    plug_in_handle_message(&msg);
    plug_in_pop();
  }
  // Counts bytes in the pipe without consuming them. Bytes still waiting in the host's write
  // buffer are not included.
  int pending_reply_bytes() {
    int n = 0;
    ioctl(g_io_channel_unix_get_fd(replies_), FIONREAD, &n);
    return n;
  }
  bool read_reply(WireMessage* msg) { return wire_read_msg(replies_, msg); }
  // Opens a closed record again on fresh pipes, for the next case.
  void rearm() {
    // A record that is still open keeps its pipes, so calling this at the top of a loop does
    // nothing on the first pass after SetUp.
    if (host_->open) return;
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    host_->my_read = binary_channel(a[0]);
    host_->my_write = binary_channel(b[1]);
    host_->open = TRUE;
    // The peer's write end and the reply end must change along with the host's ends, or the two
    // sides would be talking over different pipes.
    release(&peer_->my_write);
    peer_->my_write = binary_channel(a[1]);
    release(&replies_);
    replies_ = binary_channel(b[0]);
  }
  static void release(GIOChannel** ch) {
    // Clearing the pointer makes a second release harmless, and the null check covers a SetUp that
    // stopped before replies_ was made.
    if (*ch) g_io_channel_unref(*ch);
    *ch = nullptr;
  }

  PlugIn* host_ = nullptr;
  PlugIn* peer_ = nullptr;
  GIOChannel* replies_ = nullptr;
  KespDrawable* drawable_ = nullptr;
};

TEST_F(PlugInHandlers, ATileIsLentWithItsOwnSizeAtTheEdges) {
  struct Case {
    int tile;
    // Tiles are numbered row by row, three to a row. Tile 2 is the last column, 130 - 128 = 2
    // wide; tile 3 starts the second row, 70 - 64 = 6 high; tile 5 is cut both ways.
    int width, height;
  } cases[] = {{0, 64, 64}, {2, 2, 64}, {3, 64, 6}, {5, 2, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    // The acknowledgement is queued first because the handler sends the tile and then waits for
    // the answer before it returns. With an empty pipe that wait would never end.
    as_plug_in([](GIOChannel* ch) { return wire_send_tile_ack(ch); });
    PlugInTileReq req = {drawable_ID(drawable_), c.tile, 0};
    handle(MSG_TILE_REQ, &req);
    EXPECT_TRUE(host_->open);
    WireMessage msg;
    ASSERT_TRUE(read_reply(&msg));
    ASSERT_EQ(msg.type, MSG_TILE_DATA);
    PlugInTileData* data = static_cast<PlugInTileData*>(msg.data);
    EXPECT_EQ(data->tile_num, c.tile);
    EXPECT_EQ(data->bpp, 3);
    EXPECT_EQ(data->width, c.width);
    EXPECT_EQ(data->height, c.height);
    // The first byte is channel 0 of the tile's top left pixel. For tile 5 that is x0 = 128 and y0
    // = 64, so 192.
    int x0 = (c.tile % 3) * 64, y0 = (c.tile / 3) * 64;
    EXPECT_EQ(data->data[0], guchar(x0 + y0));
    wire_destroy(&msg);
  }
}

TEST_F(PlugInHandlers, ATileIsTakenBackOnlyWhenItFitsExactly) {
  std::string pixels(64 * 6 * 3, '\x7f');
  // Accepted: tile 3 is 64 x 6 pixels.
  as_plug_in([&](GIOChannel* ch) {
    PlugInTileData data = {drawable_ID(drawable_), 3, 0, 3, 64, 6, 0,
                           reinterpret_cast<guint8*>(pixels.data())};
    return wire_send_tile_data(ch, &data);
  });
  // A drawable of -1 turns the request round: the plug-in wants to give a tile back. The host
  // answers with an empty tile, reads the real one, which names its own drawable and tile, and
  // then acknowledges it.
  PlugInTileReq put = {-1, 0, 0};
  handle(MSG_TILE_REQ, &put);
  ASSERT_TRUE(host_->open);
  WireMessage invite, ack;
  ASSERT_TRUE(read_reply(&invite));
  EXPECT_EQ(invite.type, MSG_TILE_DATA);
  PlugInTileData* empty = static_cast<PlugInTileData*>(invite.data);
  EXPECT_EQ(empty->drawable_ID, -1);
  EXPECT_EQ(empty->width * empty->height * empty->bpp, 0);
  wire_destroy(&invite);
  ASSERT_TRUE(read_reply(&ack));
  EXPECT_EQ(ack.type, MSG_TILE_ACK);
  std::vector<guchar> px = testhost::pixels(drawable_);
  // The first two checks are the first and last byte of tile 3, at (0, 64) and (63, 69). The third
  // is the pixel just above it, which must keep its original 0 + 63 + 0 and so shows that nothing
  // spilled into tile 0.
  EXPECT_EQ(px[(64 * 130 + 0) * 3], 0x7f);
  EXPECT_EQ(px[(69 * 130 + 63) * 3 + 2], 0x7f);
  EXPECT_EQ(px[(63 * 130 + 0) * 3], guchar(63));

  // Refused: the bytes of a 64 x 6 tile claimed as 64 x 64, and a
  // shared-memory tile.
  for (auto [height, use_shm] : {std::pair{64, 0}, std::pair{6, 1}}) {
    SCOPED_TRACE(use_shm);
    rearm();
    // Both cases expect the same warning, so one left over from the first would hide its absence
    // in the second.
    log_.clear();
    // The init captures are needed because C++17 does not let a lambda capture structured bindings
    // directly.
    as_plug_in([&, height = height, use_shm = use_shm](GIOChannel* ch) {
      // The buffer matches the claimed height, 64 * 64 * 3 = 12288 bytes in the first case, so the
      // message itself is well formed and only its size disagrees with tile 3. Its 0x01 bytes
      // would show up in the drawable if the tile were accepted.
      std::string bytes(size_t(64 * height * 3), '\x01');
      PlugInTileData data = {drawable_ID(drawable_), 3, 0, 3, 64, height, use_shm,
                             use_shm ? nullptr : reinterpret_cast<guint8*>(bytes.data())};
      return wire_send_tile_data(ch, &data);
    });
    handle(MSG_TILE_REQ, &put);
    EXPECT_FALSE(host_->open);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "tile of the wrong size"));
    EXPECT_EQ(testhost::pixels(drawable_)[(64 * 130) * 3], 0x7f);
  }
}

TEST_F(PlugInHandlers, BadTileRequestsKillThePlugIn) {
  struct Case {
    int drawable;
    int tile;
    const char* warning;
  } cases[] = {{drawable_ID(drawable_), -1, "plug-in requested invalid tile (killing)"},
               {drawable_ID(drawable_), 6, "plug-in requested invalid tile (killing)"},
               {987654, 0, "plug-in requested invalid drawable (killing)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    rearm();
    log_.clear();
    // No acknowledgement is queued here: the request has to be refused before the host starts
    // waiting for one.
    PlugInTileReq req = {c.drawable, c.tile, 0};
    handle(MSG_TILE_REQ, &req);
    EXPECT_FALSE(host_->open);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, c.warning));
  }
}

TEST_F(PlugInHandlers, AnAnswerOtherThanTheTileAckKillsThePlugIn) {
  as_plug_in([](GIOChannel* ch) { return wire_send_nop(ch) && true; });
  // MSG_NOP stands for any message that is not the acknowledgement.
  PlugInTileReq req = {drawable_ID(drawable_), 0, 0};
  handle(MSG_TILE_REQ, &req);
  EXPECT_FALSE(host_->open);
  // The number at the end is the type of the message received, here MSG_NOP, so renumbering the
  // message types breaks this check.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "expected tile ack and received: 12"));
}

TEST_F(PlugInHandlers, MessagesAPlugInMustNotSendKillIt) {
  struct Case {
    int type;
    const char* warning;
  } cases[] = {{MSG_CONFIG, "received a config message"},
               {MSG_TILE_ACK, "received a tile ack message"},
               {MSG_TILE_DATA, "received a tile data message"},
               {MSG_TEMP_PROC_RUN, "received a temp proc run message"}};
  for (const Case& c : cases) {
    rearm();
    // The null data means these types must be refused on the type alone, without looking at the
    // contents. The log is not cleared between cases because each warning has its own text.
    handle(c.type, nullptr);
    EXPECT_FALSE(host_->open) << c.type;
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, c.warning)) << c.warning;
  }
}

TEST_F(PlugInHandlers, NopChangesNothingAndQuitClosesWithoutSendingAnything) {
  handle(MSG_NOP, nullptr);
  EXPECT_TRUE(host_->open);
  EXPECT_EQ(pending_reply_bytes(), 0);
  handle(MSG_QUIT, nullptr);
  EXPECT_FALSE(host_->open);
  WireMessage msg;
  // The read can end only because closing the record also closed the write end of pipe `b`;
  // otherwise it would block.
  EXPECT_FALSE(read_reply(&msg));  // end of file, nothing before it
  // The failed read sets an error that is not tied to a channel, so it is cleared before anything
  // else uses the wire.
  wire_clear_error();
}

TEST_F(PlugInHandlers, ProcedureCallsAnswerUnknownNamesWrongTypesAndTooFewArguments) {
  PlugInParam two[2];
  two[0].type = PDB_INT32;
  two[0].data.d_int32 = 1;
  two[1].type = PDB_INT32;
  two[1].data.d_int32 = 21;
  PlugInParam wrong[2] = {two[0], two[1]};
  wrong[1].type = PDB_STRING;
  wrong[1].data.d_string = const_cast<gchar*>("x");
  // type0 and value0 describe the first returned value, and value1 is checked only when there is a
  // second. The good call doubles 21 to 42 after a success status. An unknown or null name gets a
  // lone PDB_INT32 of 0 instead of a status.
  struct Case {
    const char* name;
    PlugInParam* params;
    guint32 nparams;
    guint32 nreplies;
    int type0, value0, value1;
  } cases[] = {
      {"test_host_double", two, 2, 2, PDB_STATUS, PDB_SUCCESS, 42},
      {"no_such_procedure", two, 2, 1, PDB_INT32, 0, 0},
      {nullptr, two, 2, 1, PDB_INT32, 0, 0},
      {"test_host_double", wrong, 2, 1, PDB_STATUS, PDB_CALLING_ERROR, 0},
      {"test_host_double", two, 1, 1, PDB_STATUS, PDB_CALLING_ERROR, 0},
      {"test_host_double", nullptr, 0, 1, PDB_STATUS, PDB_CALLING_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.name ? c.name : "(null)") << " " << c.nparams);
    PlugInProcRun run = {const_cast<gchar*>(c.name), c.nparams, c.params};
    handle(MSG_PROC_RUN, &run);
    // A bad call is answered with an error and does not cost the plug-in its connection, unlike a
    // bad tile request.
    ASSERT_TRUE(host_->open);
    WireMessage msg;
    ASSERT_TRUE(read_reply(&msg));
    ASSERT_EQ(msg.type, MSG_PROC_RETURN);
    PlugInProcRun* ret = static_cast<PlugInProcRun*>(msg.data);
    ASSERT_EQ(ret->nparams, c.nreplies);
    EXPECT_EQ(ret->params[0].type, c.type0);
    EXPECT_EQ(ret->params[0].data.d_int32, c.value0);
    if (c.nreplies > 1) {
      EXPECT_EQ(ret->params[1].data.d_int32, c.value1);
    }
    wire_destroy(&msg);
  }
}

// Only the type matters to the installation checks, so all parameters share the same strings.
// These are literals and must not be modified or freed.
PlugInParamDef def(int type) { return {type, const_cast<gchar*>("a"), const_cast<gchar*>("")}; }

TEST_F(PlugInHandlers, InstallationChecksMenuLocationStandardArgumentsAndArrays) {
  // A procedure under <Image> must take INT32, IMAGE, DRAWABLE in that order. An array must
  // directly follow an INT32: index 2 after a string is refused, and so is an array at index 0,
  // which has nothing before it. Without a menu path an empty parameter list is fine.
  struct Case {
    const char* menu;
    std::vector<int> types;
    bool installed;
    const char* message;
  } cases[] = {
      {"<Image>/Filters/Blur", {PDB_INT32, PDB_IMAGE, PDB_DRAWABLE}, true, nullptr},
      {"<Image>/Filters/Blur", {PDB_INT32, PDB_DRAWABLE, PDB_IMAGE}, false,
       "which does not take the standard plug-in args"},
      {"<Layers>/Blur", {PDB_INT32, PDB_IMAGE, PDB_DRAWABLE}, false,
       "in an invalid menu location.  Use either"},
      {nullptr, {PDB_INT32, PDB_STRING, PDB_INT16ARRAY}, false, "Argument 2 is noncompliant."},
      {nullptr, {PDB_INT32, PDB_INT8ARRAY}, true, nullptr},
      {nullptr, {PDB_INT8ARRAY}, false, "Argument 0 is noncompliant."},
      {nullptr, {}, true, nullptr},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    log_.clear();
    // A fresh name for each case keeps an earlier successful installation from satisfying the
    // lookup.
    std::string name = "test_temp_install_" + std::to_string(i++);
    std::vector<PlugInParamDef> params;
    for (int t : c.types) params.push_back(def(t));
    PlugInProcInstall install = {};
    install.name = const_cast<gchar*>(name.c_str());
    install.menu_path = const_cast<gchar*>(c.menu);
    install.type = TEMPORARY;
    install.nparams = guint32(params.size());
    install.params = params.data();
    handle(MSG_PROC_INSTALL, &install);
    EXPECT_EQ(procedural_db_lookup(name.c_str()) != nullptr, c.installed);
    if (c.message) EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, c.message));
    else EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  }
}

TEST_F(PlugInHandlers, ATemporaryProcedureInstalledTwiceIsOneRecordAndGoesWithThePlugIn) {
  PlugInParamDef v = def(PDB_INT32);
  PlugInProcInstall install = {};
  install.name = const_cast<gchar*>("test_temp_twice");
  install.type = TEMPORARY;
  install.nparams = 1;
  install.params = &v;
  // proc_defs is shared by the whole process and may already hold entries, so the test compares
  // against this count.
  guint before = g_slist_length(proc_defs);
  handle(MSG_PROC_INSTALL, &install);
  handle(MSG_PROC_INSTALL, &install);
  EXPECT_EQ(g_list_length(procedural_db_lookup_all("test_temp_twice")), 1u);
  EXPECT_EQ(g_slist_length(proc_defs), before + 1);
  EXPECT_EQ(g_slist_length(host_->temp_proc_defs), 1u);
  EXPECT_EQ(procedural_db_lookup("test_temp_twice")->exec.plug_in, host_);

  // Not a query: a PLUGIN procedure has no home and is ignored.
  install.name = const_cast<gchar*>("plug_in_outside_query");
  install.type = PLUGIN;
  handle(MSG_PROC_INSTALL, &install);
  EXPECT_EQ(procedural_db_lookup("plug_in_outside_query"), nullptr);
  EXPECT_TRUE(host_->open);

  // Uninstalling a null name must be ignored and leave the installed procedure in place.
  PlugInProcUninstall none = {nullptr};
  handle(MSG_PROC_UNINSTALL, &none);
  EXPECT_NE(procedural_db_lookup("test_temp_twice"), nullptr);
  // Closing the record has to remove its temporary procedures from both the database and
  // proc_defs, since their exec.plug_in points at this record.
  plug_in_close(host_, FALSE);
  EXPECT_EQ(procedural_db_lookup("test_temp_twice"), nullptr);
  EXPECT_EQ(g_slist_length(proc_defs), before);
}

// The quit runs from the main loop, before anything the caller sends after
// its answer: a caller that answers at once (played here by a procedure that
// calls "kesp_quit" and then puts the plug-in's next call in the pipe) has
// that call read only after the quit.
std::vector<std::string> quit_order;
// A marshal function receives only its arguments, so the test passes the peer through this global
// and must set it before the dispatch.
PlugIn* quit_peer = nullptr;
ProcedureRecord quit_then_call_proc;
Argument* quit_then_call_marshal(Argument*) {
  Argument quit_args[1] = {};
  quit_args[0].arg_type = PDB_INT32;
  procedural_db_destroy_args(procedural_db_execute("kesp_quit", quit_args), 1);
  PlugInParam seven;
  seven.type = PDB_INT32;
  seven.data.d_int32 = 7;
  PlugInProcRun next = {const_cast<gchar*>("test_host_record"), 1, &seven};
  // This runs while the host is handling the outer call, so the peer is pushed on top of it and
  // the pop makes the host current again.
  plug_in_push(quit_peer);
  // The explicit flush puts the next call in the pipe before this procedure returns, which is when
  // the host could first be tempted to read it.
  EXPECT_TRUE(wire_send_proc_run(quit_peer->my_write, &next) && wire_flush(quit_peer->my_write));
  plug_in_pop();
  return procedural_db_return_args(&quit_then_call_proc, TRUE);
}

TEST_F(PlugInHandlers, NothingTheCallerSendsAfterAQuitIsReadBeforeTheQuitRuns) {
  // The procedure database outlives a single test, so a repeated run in the same process must not
  // register these again.
  static bool registered = false;
  if (!registered) {
    registered = true;
    miscellaneous_procedures_register();
    quit_then_call_proc = testhost::internal("test_host_quit_then_call", 0, nullptr, 0, nullptr,
                                             quit_then_call_marshal);
    procedural_db_register(&quit_then_call_proc);
  }
  // The port records the quit instead of ending the test program.
  ProcsPorts port = {[](gboolean) { quit_order.push_back("quit"); }};
  procs_ports_install(port);
  quit_order.clear();
  testhost::recorded.clear();
  quit_peer = peer_;
  PlugInProcRun run = {const_cast<gchar*>("test_host_quit_then_call"), 0, nullptr};
  as_plug_in([&](GIOChannel* ch) { return wire_send_proc_run(ch, &run); });

  plug_in_recv_message(host_->my_read, G_IO_IN, host_);
  EXPECT_TRUE(testhost::recorded.empty());
  int unread = 0;
  ioctl(g_io_channel_unix_get_fd(host_->my_read), FIONREAD, &unread);
  // The next call must still be in the pipe itself, not merely unhandled in the host's read
  // buffer.
  EXPECT_GT(unread, 0);
  // Runs whatever is pending in the main loop without blocking; this is where the postponed quit
  // happens.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(quit_order, std::vector<std::string>{"quit"});
  // Later dispatches read ahead again.
  plug_in_recv_message(host_->my_read, G_IO_IN, host_);
  EXPECT_EQ(testhost::recorded, std::vector<int>{7});
  EXPECT_FALSE(host_->read_no_further);
  procs_ports_install({});
}

// A plug-in sends a tile back, asks for the next and adds a run of NOPs
// without waiting: one dispatch of its watch handles them all and leaves
// nothing read ahead, since the watch sees only the pipe.
TEST_F(PlugInHandlers, MessagesThatArrivedTogetherAreHandledInOneDispatch) {
  std::string pixels(64 * 6 * 3, '\x7f');
  as_plug_in([&](GIOChannel* ch) {
    PlugInTileReq put = {-1, 0, 0};
    PlugInTileData data = {drawable_ID(drawable_), 3, 0, 3, 64, 6, 0,
                           reinterpret_cast<guint8*>(pixels.data())};
    PlugInTileReq get = {drawable_ID(drawable_), 0, 0};
    // The order matters: the tile data answers the host's invitation, and the final
    // acknowledgement answers the tile lent for `get`. Both are sent before the host has asked for
    // them.
    bool ok = wire_send_tile_req(ch, &put) && wire_send_tile_data(ch, &data) &&
              wire_send_tile_req(ch, &get) && wire_send_tile_ack(ch);
    for (int i = 0; i < 12; i++) ok = ok && wire_send_nop(ch);
    return ok;
  });
  plug_in_recv_message(host_->my_read, G_IO_IN, host_);
  ASSERT_TRUE(host_->open);
  // Starting at -1 keeps a failed ioctl from passing as an empty pipe.
  int unread = -1;
  ioctl(g_io_channel_unix_get_fd(host_->my_read), FIONREAD, &unread);
  EXPECT_EQ(unread, 0);
  EXPECT_EQ(wire_buffer_pending(&host_->read_buffer), 0u);

  // The first two replies belong to the tile sent back, the invitation and its acknowledgement.
  // The third is the lent tile 0. The NOPs produce no reply.
  const int expected[] = {MSG_TILE_DATA, MSG_TILE_ACK, MSG_TILE_DATA};
  for (int type : expected) {
    WireMessage msg;
    ASSERT_TRUE(read_reply(&msg));
    EXPECT_EQ(msg.type, type);
    wire_destroy(&msg);
  }
  EXPECT_EQ(pending_reply_bytes(), 0);
  std::vector<guchar> px = testhost::pixels(drawable_);
  EXPECT_EQ(px[(64 * 130 + 0) * 3], 0x7f);  // tile 3 starts at (0, 64)
}

// Each plug-in's writes wait in its own buffer, across pushes of another
// plug-in, until one does not fit or the flush.
TEST_F(PlugInHandlers, EachPlugInBuffersItsWritesUntilOneDoesNotFit) {
  std::string bytes(WIRE_BUFFER_SIZE + 1300, 'x');
  const auto* b = reinterpret_cast<const guint8*>(bytes.data());
  auto pending_on = [](GIOChannel* ch) {
    int n = 0;
    ioctl(g_io_channel_unix_get_fd(ch), FIONREAD, &n);
    return n;
  };
  plug_in_push(host_);
  GIOChannel* w = host_->my_write;
  ASSERT_TRUE(plug_in_write(w, b, 511));
  plug_in_push(peer_);
  ASSERT_TRUE(plug_in_write(peer_->my_write, b, 3));
  plug_in_pop();
  // Neither pushing nor popping another plug-in may flush the host's 511 bytes.
  EXPECT_EQ(pending_reply_bytes(), 0);
  // This fills the buffer to exactly WIRE_BUFFER_SIZE, which still fits, so nothing is written
  // yet.
  ASSERT_TRUE(plug_in_write(w, b, WIRE_BUFFER_SIZE - 511));
  EXPECT_EQ(pending_reply_bytes(), 0);
  // One byte more does not fit, and both the full buffer and this byte go out. The 1300 bytes
  // after it wait in the emptied buffer until the flush.
  ASSERT_TRUE(plug_in_write(w, b, 1));
  EXPECT_EQ(pending_reply_bytes(), int(WIRE_BUFFER_SIZE) + 1);
  ASSERT_TRUE(plug_in_write(w, b, 1300));
  EXPECT_EQ(pending_reply_bytes(), int(WIRE_BUFFER_SIZE) + 1);
  ASSERT_TRUE(plug_in_flush(w));
  EXPECT_EQ(pending_reply_bytes(), int(WIRE_BUFFER_SIZE) + 1 + 1300);
  plug_in_pop();

  // The peer's 3 bytes are still in its own buffer, untouched by the host's overflow and flush,
  // and reach pipe `a` only when the peer flushes.
  EXPECT_EQ(pending_on(host_->my_read), 0);
  plug_in_push(peer_);
  ASSERT_TRUE(plug_in_flush(peer_->my_write));
  plug_in_pop();
  EXPECT_EQ(pending_on(host_->my_read), 3);
}

}  // namespace
