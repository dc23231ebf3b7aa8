// The handler registry, the lookup by magic, prefix and extension, and the
// File Operations procedures, in process through the real procedure
// database with the native format registered as at start-up.
#include <unistd.h>

#include <memory>

#include "base/settings.h"
#include "files/file_ops.h"
#include "files/tvd.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_init.h"
#include "tests/files/tvd_test_util.h"
#include "tests/pdb/procs/procs_test_util.h"
#include "tests/support/special_files.h"

namespace {

using namespace procs_test;

// A handler definition the host knows, with no procedure behind it.
PlugInProcDef* handler_def(const char* name) {
  // The host knows the name, which is enough to register and look up a handler. A test that goes
  // on to run one also registers a procedure of that name.
  auto* def = g_new0(PlugInProcDef, 1);
  def->db_info.name = g_strdup(name);
  plug_in_add_internal(def);
  return def;
}

// Tests add to the global handler lists freely; the fixture copies both lists before each test and
// puts the copies back afterwards.
class FileOps : public Procs {
 protected:
  static void SetUpTestSuite() {
    Procs::SetUpTestSuite();
    // Guards against a second registration of the native format when the suite is set up again in
    // the same process.
    static bool native = false;
    if (native) return;
    native = true;
    tvd_init();
    plug_in_add_to_db();  // hands the native format's definitions to the registration
    file_ops_post_init();
  }
  void SetUp() override {
    Procs::SetUp();
    // The copy is shallow: it has list nodes of its own but shares the definitions, so handlers
    // are still found by address after the restore.
    saved_load_ = g_slist_copy(load_handlers);
    saved_save_ = g_slist_copy(save_handlers);
  }
  void TearDown() override {
    // Frees the nodes a test left behind, not the definitions. The saved copies then become the
    // live lists and so are not freed here.
    g_slist_free(load_handlers);
    g_slist_free(save_handlers);
    load_handlers = saved_load_;
    save_handlers = saved_save_;
    Procs::TearDown();
  }
  // Writes the contents under the name in the test's directory and returns the full path. A second
  // call with the same name replaces the file.
  std::string file(const std::string& name, const std::string& contents) {
    std::string path = dir_.file(name);
    EXPECT_TRUE(write_file(path, contents));
    return path;
  }
  // Registers a load handler under a fresh name; its definition.
  PlugInProcDef* load_handler(const char* ext, const char* prefixes, const char* magics) {
    // The counter is static because definitions outlive a single test, so a number must not come
    // round again in a later one.
    std::string name = "test_load_" + std::to_string(counter_++);
    PlugInProcDef* def = handler_def(name.c_str());
    EXPECT_TRUE(file_register_magic_load_handler(name.c_str(), ext, prefixes, magics));
    return def;
  }

  GSList* saved_load_ = nullptr;
  GSList* saved_save_ = nullptr;
  static inline int counter_ = 0;
};

TEST_F(FileOps, TheNativeFormatIsFoundByMagicAndExtension) {
  PlugInProcDef* tvd = tvd_load_handler_def();
  ASSERT_TRUE(g_slist_find(load_handlers, tvd));
  ASSERT_TRUE(g_slist_find(save_handlers, tvd_save_handler_def()));
  // The length is given so that the NUL at the end becomes part of the file: 13 characters and the
  // NUL make 14 bytes.
  std::string magic = file("picture.png", std::string("kesp tvd file\0", 14));
  // The ".png" leads to no handler, so only the magic can have found this one.
  EXPECT_EQ(file_handler_find(load_handlers, "picture.png", magic.c_str()), tvd);
  // A path that cannot be opened rules the magic out and leaves the name to decide, here in
  // capitals.
  EXPECT_EQ(file_handler_find(load_handlers, "IMAGE.TVD", "/nonexistent"), tvd);
  EXPECT_EQ(file_handler_find(save_handlers, "out.tvd", "/nonexistent"), tvd_save_handler_def());
  EXPECT_EQ(file_handler_find(save_handlers, "out.png", "/nonexistent"), nullptr);
}

// A FIFO, a link to an endless device or a directory under a handler's
// name: the magic tests look into regular files only, so the handler is
// found by the name at once, and the native loader refuses the file at once.
TEST_F(FileOps, SpecialFilesAreMatchedByNameWithoutBeingRead) {
  // A handler with an extension and no magics, so a match must come from the name "x.ico" after
  // the magic tests of the other handlers have been passed.
  PlugInProcDef* icons = load_handler("ico", "", "");
  ASSERT_NE(tvd_load_handler_def()->magics_list, nullptr);  // a magic test is tried first
  for (const SpecialFile& s : special_files()) {
    SCOPED_TRACE(s.what);
    const std::string icon = dir_.file(std::string(s.what) + ".ico");
    const std::string native = dir_.file(std::string(s.what) + ".tvd");
    ASSERT_TRUE(s.make(icon));
    ASSERT_TRUE(s.make(native));
    // Opening a FIFO can block and an endless device can be read for ever, so the calls run in a
    // child process; a hang then fails the test without stopping the program. The result comes
    // back as text, since the child's memory is not shared.
    const ChildRun run = run_in_child([&] {
      const bool found = file_handler_find(load_handlers, "x.ico", icon.c_str()) == icons;
      KespImage* image = tvd_load_image(native.c_str());
      return std::string(found ? "found" : "not found") + (image ? " loaded" : " refused");
    });
    ASSERT_TRUE(run.ended) << "the look-up or the load did not end";
    EXPECT_EQ(run.value, "found refused");
  }
}

// Four handlers, each reachable by one kind of test only, so the definition returned tells which
// rule decided.
TEST_F(FileOps, Precedence) {
  file_ops_reset();
  PlugInProcDef* by_size = load_handler("", "", "0,size,>100");
  PlugInProcDef* by_byte = load_handler("", "", "0,byte,<0x10");
  PlugInProcDef* by_prefix = load_handler("", "ftp:", "");
  PlugInProcDef* by_ext = load_handler("abc,xyz", "", "");
  // The lists were prepended: by_ext is tried first.
  std::string big(101, 'Z');
  // Four bytes, the shortest file here whose magic is tested. The case with three bytes of 0x05
  // would match by_byte too if it were looked at, but falls through to its extension.
  std::string small_byte = std::string(1, '\x05') + "aaa";
  struct Case {
    const char* what;
    std::string name;
    std::string contents;  // "" = no file
    PlugInProcDef* expect;
  } cases[] = {
      {"size decides alone", "f", big, by_size},
      {"a byte test beats an earlier size match", "f", std::string(1, '\x05') + big, by_byte},
      {"the byte test matches 0 to 15", "f", small_byte, by_byte},
      {"100 bytes are not above 100", "f", std::string(100, 'Z'), nullptr},
      {"3 bytes skip every magic test", "f.abc", std::string(3, '\x05'), by_ext},
      {"prefix before extension", "ftp:x.abc", "", by_prefix},
      {"prefixes are case-sensitive", "FTP:x", "", nullptr},
      {"extensions ignore case", "picture.XYZ", "", by_ext},
      {"a dot in a directory counts", "dir.abc/image", "", nullptr},
      {"no dot, no extension", "abc", "", nullptr},
  };
  // A file of 101 Z's matches by_size alone, as Z is 90 and by_byte wants less than 16; with 100
  // Z's neither matches. "dir.abc/image" finds nothing because the text after its last dot is
  // "abc/image".
  for (const Case& c : cases) {
    // Empty contents point to a file that is not created, which leaves only the prefix and
    // extension to decide.
    std::string path = c.contents.empty() ? dir_.file("none") : file("data", c.contents);
    EXPECT_EQ(file_handler_find(load_handlers, c.name.c_str(), path.c_str()), c.expect) << c.what;
  }
  // Two size matches count as none.
  load_handler("", "", "0,size,>50");
  // The 101 bytes are above both 50 and 100. With two size matches neither can be preferred, and
  // the name "f" offers no extension to fall back on.
  EXPECT_EQ(file_handler_find(load_handlers, "f", file("data", big).c_str()), nullptr);
}

TEST_F(FileOps, MagicTests) {
  // The bytes are 0x41, 0x42, 0x43, 0x80 and then 16 characters of text, 20 in all; the cases
  // below are computed from these.
  std::string path = file("m", std::string("AB\x43\x80rest of the file"));
  FILE* f = fopen(path.c_str(), "rb");
  guchar head[256];
  // Reads the start of the file as a look-up would. The file stays open because the check also
  // takes the FILE, for offsets and sizes that the buffer cannot answer.
  int n = int(fread(head, 1, sizeof head, f));
  // The expected result is 1 for a match on content, 2 for one on size alone and 0 for none.
  // Numbers are read high byte first: the short at 2 is 0x4380, and the long at 0 is 0x41424380,
  // which masked with 0xFF gives 0x80. Bytes are unsigned, so 0x80 is above 127.
  struct Case {
    const char* magics;
    int expect;
  } cases[] = {
      {"0&,string,AB,2,byte,67", 1},
      {"0&,string,AB,2,byte,68", 0},
      {"0&,string,AB", 0},  // a last group with "&" never matches
      {"0,string,AB&,2,byte,67", 1},
      {"2,short,0x4380", 1},
      {"0,long&0xFF,=0x81", 0},
      {"0,long&0xFF,0x80", 1},
      {"3,byte,>127", 1},
      {"3,byte,<128", 0},
      {"2,byte,0103", 1},  // octal
      {"4,string,rest\\040of", 1},
      {"5000,string,x", 0},  // past the end
      {"2147483646,long,0", 0},
      {"-1,byte,0", 0},
      {"x,byte,0", 0},
      {"0,word,0", 0},
      {"0,byte,A", 0},
      {"0,size,20", 2},
  };
  for (const Case& c : cases) {
    GSList* list = plug_in_extensions_parse(c.magics);
    EXPECT_EQ(file_magic_list_check(list, n, head, f), c.expect) << c.magics;
    // The parsed list owns its strings, so they are freed together with the nodes.
    g_slist_free_full(list, g_free);
  }
  fclose(f);
}

// Octal values are cut to one byte: 01234 is 668, and 668 - 512 = 156 = 0x9c; 0777 is 511, which
// leaves 255. A lone digit stands for itself, and a backslash at the very end is kept.
TEST_F(FileOps, Unescape) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"kesp\\040tvd\\040", "kesp tvd "}, {"\\x", "x"},      {"\\\\", "\\"},
      {"\\4", "4"},                       {"a\\", "a\\"},    {"\\t\\n\\r", "\t\n\r"},
      {"\\0101", "A"},                    {"\\1234", "\x9c"},  // four digits at most: 01234 modulo 256
      {"\\0777x", "\xff" "x"},
  };
  for (const Case& c : cases) {
    guchar out[256];
    int n = file_magic_unescape(c.text, out, 256);
    // Compared by the returned length and not as a C string, since an escape can produce any byte
    // value.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), c.bytes) << c.text;
  }
}

TEST_F(FileOps, RegistrationsThatFailLeaveTheListsAlone) {
  // The lengths are taken first, so the test does not depend on how many handlers the suite has
  // registered.
  const guint loads = g_slist_length(load_handlers), saves = g_slist_length(save_handlers);
  EXPECT_FALSE(file_register_magic_load_handler("no_such_handler", "x", "", nullptr));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "attempt to register non-existant load handler \"no_such_handler\""));
  // kesp_tvd_save does not take a load handler's arguments, nor the other way round.
  EXPECT_FALSE(file_register_magic_load_handler("kesp_tvd_save", "x", "", nullptr));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "does not take the standard load handler args"));
  EXPECT_FALSE(file_register_save_handler("kesp_tvd_load", "x", ""));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "does not take the standard save handler args"));
  // The same refusal through the procedure database, where it shows as a failed status.
  EXPECT_FALSE(call("kesp_register_save_handler", {S("no_such"), S("x"), S("")}).ok());
  EXPECT_EQ(g_slist_length(load_handlers), loads);
  EXPECT_EQ(g_slist_length(save_handlers), saves);
}

// A save handler that declares two arguments beyond the standard five.
struct SeenArgs {
  // The image starts at -1, so an id that was never handed over cannot pass for the real one.
  int count = 0;
  PDBArgType types[7];
  gint32 image = -1;
} seen;
ProcedureArgDef wide_args[] = {{PDB_INT32, "run_mode", ""},    {PDB_IMAGE, "image", ""},
                               {PDB_DRAWABLE, "drawable", ""}, {PDB_STRING, "filename", ""},
                               {PDB_STRING, "raw_filename", ""}, {PDB_FLOAT, "quality", ""},
                               {PDB_STRING, "comment", ""}};
// The function names the record it is part of, which works because it runs only after the record
// has been set up. It notes what it was given for the test to check afterwards.
ProcedureRecord wide_proc = {"test_wide_save", "", "", "", "", "", INTERNAL, 7, wide_args, 0,
                             nullptr, {[](Argument* args) {
                               seen.count++;
                               for (int i = 0; i < 7; i++) seen.types[i] = args[i].arg_type;
                               seen.image = args[1].value.pdb_int;
                               // The caller has no values for the two extra arguments, so they
                               // must arrive as 0.0 and null and not as stray memory.
                               EXPECT_EQ(args[5].value.pdb_float, 0.0);
                               EXPECT_EQ(args[6].value.pdb_pointer, nullptr);
                               return procedural_db_return_args(&wide_proc, TRUE);
                             }}};

TEST_F(FileOps, SavingRunsAHandlerWithMoreArgumentsWithTheRestEmpty) {
  procedural_db_register(&wide_proc);
  handler_def("test_wide_save");
  ASSERT_TRUE(call("kesp_register_save_handler", {S("test_wide_save"), S("wide"), S("")}).ok());
  gint32 img = image(4, 4);
  gint32 l = layer(img, 4, 4);
  std::string out = dir_.file("x.wide");
  // Passes the standard five arguments although the handler declares seven; the save has to fill
  // up the rest from the declaration.
  EXPECT_TRUE(call("kesp_file_save", {I(1), IMG(img), DRW(l), S(out.c_str()), S(out.c_str())}).ok());
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.image, img);
  // Each slot, the two extra ones included, must carry its declared type, because a handler picks
  // the member of the value by it.
  for (int i = 0; i < 7; i++) EXPECT_EQ(seen.types[i], wide_args[i].arg_type) << i;
  procedural_db_unregister("test_wide_save");
}

// Handlers that answer with the status they are told to.
gint32 handler_status = PDB_SUCCESS;
ProcedureArgDef status_load_args[] = {{PDB_INT32, "run_mode", ""},
                                      {PDB_STRING, "filename", ""},
                                      {PDB_STRING, "raw_filename", ""}};
ProcedureArgDef status_load_values[] = {{PDB_IMAGE, "image", ""}};
ProcedureRecord status_load_proc = {
    "test_status_load", "", "", "", "", "", INTERNAL, 3, status_load_args, 1, status_load_values,
    {[](Argument*) {
      Argument* r = procedural_db_return_args(&status_load_proc, FALSE);
      // The answer is built as a failure and its first slot, the status, is then overwritten. Even
      // with PDB_SUCCESS the load therefore returns no real image, and the test looks at the
      // status only.
      r[0].value.pdb_int = handler_status;
      return r;
    }}};
// Borrows wide_args but gives a count of five, so only the standard arguments are declared.
ProcedureRecord status_save_proc = {
    "test_status_save", "", "", "", "", "", INTERNAL, 5, wide_args, 0, nullptr,
    {[](Argument*) {
      Argument* r = procedural_db_return_args(&status_save_proc, FALSE);
      r[0].value.pdb_int = handler_status;
      return r;
    }}};

TEST_F(FileOps, TheHandlersStatusIsTheAnswer) {
  procedural_db_register(&status_load_proc);
  procedural_db_register(&status_save_proc);
  handler_def("test_status_load");
  handler_def("test_status_save");
  ASSERT_TRUE(file_register_magic_load_handler("test_status_load", "st", "", nullptr));
  ASSERT_TRUE(call("kesp_register_save_handler", {S("test_status_save"), S("st"), S("")}).ok());
  gint32 img = image(4, 4);
  gint32 l = layer(img, 4, 4);
  std::string path = dir_.file("x.st");
  // Two different errors are tried, so turning every failure into one general error would be
  // noticed. No x.st is written: the extension picks the handlers, and they do not open the file.
  for (gint32 status : {PDB_EXECUTION_ERROR, PDB_CALLING_ERROR, PDB_SUCCESS}) {
    SCOPED_TRACE(status);
    handler_status = status;
    EXPECT_EQ(call("kesp_file_load", {I(1), S(path.c_str()), S(path.c_str())}).status(), status);
    EXPECT_EQ(call("kesp_file_save", {I(1), IMG(img), DRW(l), S(path.c_str()), S(path.c_str())})
                  .status(),
              status);
  }
  // Restored because the variable is global and would carry over into a repeated run.
  handler_status = PDB_SUCCESS;
  procedural_db_unregister("test_status_load");
  procedural_db_unregister("test_status_save");
}

TEST_F(FileOps, LoadingChoosesTheHandlerByTheNameTyped) {
  gint32 img = image(6, 5);
  gint32 l = layer(img, 6, 5);
  std::string saved = dir_.file("saved.data");
  // The path and the typed name are separate arguments, and the typed one chooses the handler:
  // "saved.data" finds none, while "typed.tvd" below writes the native format into the same
  // saved.data.
  EXPECT_FALSE(call("kesp_file_save", {I(1), IMG(img), DRW(l), S(saved.c_str()),
                                        S("saved.data")}).ok());  // no handler for ".data"
  ASSERT_TRUE(call("kesp_file_save", {I(1), IMG(img), DRW(l), S(saved.c_str()),
                                       S("typed.tvd")}).ok());
  // The full name says nothing; the magic read from it does.
  Reply r = call("kesp_file_load", {I(1), S(saved.c_str()), S("whatever")});
  ASSERT_TRUE(r.ok());
  adopt(r.i(0));
  KespImage* back = pdb_id_to_image(r.i(0));
  ASSERT_TRUE(back);
  // The width and the layer count show that the file was really decoded, not merely accepted.
  EXPECT_EQ(back->width, 6);
  EXPECT_EQ(g_slist_length(back->layers), 1u);
  EXPECT_FALSE(call("kesp_file_load", {I(1), S(dir_.file("none").c_str()), S("none.png")}).ok());
}

TEST_F(FileOps, TemporaryNames) {
  std::string pid = std::to_string(getpid());
  Reply first = call("kesp_temp_name", {S("png")});
  ASSERT_TRUE(first.ok());
  std::string name = first.s(0);
  std::string prefix = std::string(temp_path) + "/kesp_temp." + pid;
  ASSERT_EQ(name.substr(0, prefix.size()), prefix);
  // The counter follows the process id with nothing in between, so the prefix has to include the
  // id. With id 4321, "kesp_temp.43217.png" leaves "7.png", and atoi() stops at the dot and gives
  // 7.
  const int counter = atoi(name.substr(prefix.size()).c_str());
  EXPECT_EQ(name, prefix + std::to_string(counter) + ".png");
  // The start of the counter is not assumed, as earlier calls may have moved it; only the step of
  // one is checked.
  EXPECT_EQ(std::string(call("kesp_temp_name", {S("png")}).s(0)),
            prefix + std::to_string(counter + 1) + ".png");
  EXPECT_FALSE(call("kesp_temp_name", {S(nullptr)}).ok());
  // Without a temporary directory set, the system's.
  char* saved = temp_path;
  temp_path = nullptr;
  std::string fallback = call("kesp_temp_name", {S("tvd")}).s(0);
  // Restored before the check, so a failure there cannot leave the global null.
  temp_path = saved;
  // 11 is the length of "/kesp_temp.", so the comparison ends just before the process id.
  EXPECT_EQ(fallback.substr(0, strlen(g_get_tmp_dir()) + 11),
            std::string(g_get_tmp_dir()) + "/kesp_temp.");
}

}  // namespace
