// qlt's host wrappers in a real plug-in process, against a fake editor of
// scripted answers: every procedure present, some missing, some failing,
// and one of another interface. What each wrapper returned and printed is
// read from the program's output; the calls it made from the pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "tests/plug-ins/plug_in_support.h"
#include "tests/support/piped_child.h"
#include "tests/support/kesp_test.h"

namespace {

// One procedure of the fake editor: its argument and value types, and
// the values it answers (after the status).
struct FakeProc {
  // The sizes of these lists are the counts reported by the info query, and their elements the
  // types reported one by one, so changing them changes the interface that a wrapper finds.
  std::vector<int> args, vals;
  // Sent ahead of the values. With anything but PDB_SUCCESS the values are held back.
  int status = PDB_SUCCESS;
  std::vector<PlugInParam> answer;
};

// The type can be given because ids travel as integers too, such as the drawable 2 of the
// attached_to answer.
PlugInParam i32(gint32 v, int type = PDB_INT32) { return plugtest::int_param(type, v); }
PlugInParam f64(double v) {
  // Starts as an integer parameter to get the type set, then stores the value in the member which
  // that type uses.
  PlugInParam p = i32(0, PDB_FLOAT);
  p.data.d_float = v;
  return p;
}
// Keeps the pointer and copies nothing, so the text has to outlive the reply. The callers pass
// literals.
PlugInParam str(const char* s) {
  PlugInParam p = i32(0, PDB_STRING);
  p.data.d_string = const_cast<gchar*>(s);
  return p;
}

// Returns a fresh map each time, so a test can erase or alter entries without touching the other
// tests.
std::map<std::string, FakeProc> full_editor() {
  std::map<std::string, FakeProc> procs;
  // The five zeros are value types, PDB_INT32 by its number. The answer is the non-empty flag 1,
  // then the corners 2, 3 and 40, 30.
  procs["kesp_selection_bounds"] = {{PDB_IMAGE}, {0, 0, 0, 0, 0}, PDB_SUCCESS, {i32(1), i32(2), i32(3), i32(40), i32(30)}};
  procs["kesp_selection_load"] = {{PDB_CHANNEL}, {}, PDB_SUCCESS, {}};
  procs["kesp_layer_set_linked"] = {{PDB_LAYER, PDB_INT32}, {}, PDB_SUCCESS, {}};
  procs["kesp_layer_get_linked"] = {{PDB_LAYER}, {PDB_INT32}, PDB_SUCCESS, {i32(1)}};
  procs["kesp_image_floating_sel_attached_to"] = {{PDB_IMAGE}, {PDB_DRAWABLE}, PDB_SUCCESS, {i32(2, PDB_DRAWABLE)}};
  for (const char* f : {"kesp_floating_sel_attach", "kesp_floating_sel_rigor", "kesp_floating_sel_relax"})
    procs[f] = {{PDB_LAYER, PDB_INT32}, {}, PDB_SUCCESS, {}};
  // The two guide procedures answer different ids, so the output tells which of them ran for which
  // orientation.
  procs["kesp_image_add_vguide"] = {{PDB_IMAGE, PDB_INT32}, {PDB_INT32}, PDB_SUCCESS, {i32(11)}};
  procs["kesp_image_add_hguide"] = {{PDB_IMAGE, PDB_INT32}, {PDB_INT32}, PDB_SUCCESS, {i32(12)}};
  // The guide queries have no fixed answer because answer() works it out from the guide asked for.
  // They still need their entries, or the info query would report them as missing.
  procs["kesp_image_find_next_guide"] = {{PDB_IMAGE, PDB_INT32}, {PDB_INT32}, PDB_SUCCESS, {}};
  procs["kesp_image_get_guide_position"] = {{PDB_IMAGE, PDB_INT32}, {PDB_INT32}, PDB_SUCCESS, {}};
  procs["kesp_image_get_guide_orientation"] = {{PDB_IMAGE, PDB_INT32}, {PDB_INT32}, PDB_SUCCESS, {}};
  procs["kesp_image_get_resolution"] = {{PDB_IMAGE}, {PDB_FLOAT, PDB_FLOAT}, PDB_SUCCESS, {f64(300), f64(150)}};
  procs["kesp_image_set_resolution"] = {{PDB_IMAGE, PDB_FLOAT, PDB_FLOAT}, {}, PDB_SUCCESS, {}};
  // Layer and channel answer different tattoos, so that a wrapper calling the wrong one shows.
  procs["kesp_layer_get_tattoo"] = {{PDB_LAYER}, {PDB_INT32}, PDB_SUCCESS, {i32(44)}};
  procs["kesp_channel_get_tattoo"] = {{PDB_CHANNEL}, {PDB_INT32}, PDB_SUCCESS, {i32(45)}};
  return procs;
}

struct Probe {
  std::string output;                // what the program printed
  std::vector<std::string> calls;    // "NAME ARG..." of every run but the database's queries
};

// The answer of the fake editor to one call.
std::vector<PlugInParam> answer(std::map<std::string, FakeProc>& procs, const PlugInProcRun* call,
                                std::vector<std::string>* calls) {
  const std::string name = call->name ? call->name : "";
  auto status = [](int s) { return plugtest::int_param(PDB_STATUS, s); };
  // Gives an empty string for an index out of range, another type or a null pointer, so a
  // malformed query ends as an unknown name instead of a bad read.
  auto arg_string = [&](guint32 i) {
    return i < call->nparams && call->params[i].type == PDB_STRING && call->params[i].data.d_string
               ? std::string(call->params[i].data.d_string)
               : std::string();
  };
  // This is how a wrapper learns whether a procedure exists: an erased entry gets an error status
  // with no values. For a known one the texts are mere filler, and the last two numbers are the
  // counts of arguments and values.
  if (name == "kesp_procedural_db_proc_info") {
    auto it = procs.find(arg_string(0));
    if (it == procs.end()) return {status(PDB_EXECUTION_ERROR)};
    return {status(PDB_SUCCESS), str("b"), str("h"), str("a"), str("c"), str("d"), i32(0),
            i32(int(it->second.args.size())), i32(int(it->second.vals.size()))};
  }
  // Expects a name that the info query has already found and an index below the count given there.
  // An index beyond the list makes at() throw.
  if (name == "kesp_procedural_db_proc_arg" || name == "kesp_procedural_db_proc_val") {
    const FakeProc& p = procs[arg_string(0)];
    const std::vector<int>& types = name == "kesp_procedural_db_proc_arg" ? p.args : p.vals;
    const int i = call->params[1].data.d_int32;
    return {status(PDB_SUCCESS), i32(types.at(size_t(i))), str("n"), str("d")};
  }
  // The database queries have returned by now, so just the real calls are recorded.
  std::string line = name;
  // Floats are cut to whole numbers to keep the lines easy to compare: a resolution of 300 by 150
  // for image 1 is recorded as "kesp_image_set_resolution 1 300 150".
  for (guint32 i = 0; i < call->nparams; i++)
    line += " " + (call->params[i].type == PDB_FLOAT ? std::to_string(int(call->params[i].data.d_float))
                                                     : std::to_string(call->params[i].data.d_int32));
  calls->push_back(line);
  // A name without an entry gets a default one here, which means success with no values.
  FakeProc& p = procs[name];
  // The guides 3 (vertical at 30) and 7 (horizontal at 70), then the end.
  if (name == "kesp_image_find_next_guide") {
    // The argument is the guide found last, 0 to begin with: 0 gives 3, 3 gives 7, and 7 gives 0,
    // which ends the walk.
    const int g = call->params[1].data.d_int32;
    return {status(PDB_SUCCESS), i32(g == 0 ? 3 : g == 3 ? 7 : 0)};
  }
  // Guide 3 is at 30 and guide 7 at 70, so a position also shows which guide was asked for.
  if (name == "kesp_image_get_guide_position") return {status(PDB_SUCCESS), i32(call->params[1].data.d_int32 * 10)};
  // Guide 3 answers 2, vertical, and guide 7 answers 1, horizontal, the same numbers the probe
  // passes when it adds guides.
  if (name == "kesp_image_get_guide_orientation")
    return {status(PDB_SUCCESS), i32(call->params[1].data.d_int32 == 3 ? 2 : 1)};
  // A failed call is answered by its status alone, so a wrapper has to check the status before it
  // reads a value.
  std::vector<PlugInParam> r = {status(p.status)};
  if (p.status == PDB_SUCCESS) r.insert(r.end(), p.answer.begin(), p.answer.end());
  return r;
}

// Plays the editor for one run of the probe: starts it, sends the configuration and a run, then
// answers its calls until it is done. The map is taken by value because answer() may add entries
// to it.
Probe run_probe(std::map<std::string, FakeProc> procs) {
  plugtest::wire_up();
  Probe probe;
  TempDir dir;
  const std::string out = dir.file("stdout");
  PipedChild child;
  // The lambda runs in the child, which execl then replaces. Standard output goes to a file
  // because the pipe carries the protocol, and the wrappers' text must not mix with it. The two
  // descriptors are passed on as decimal arguments.
  const bool started = piped_child_start(&child, [&](int read_fd, int write_fd) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    const std::string rfd = std::to_string(read_fd), wfd = std::to_string(write_fd);
    execl(KESP_XPDB_PROBE_PATH, KESP_XPDB_PROBE_PATH, "-kesp", rfd.c_str(), wfd.c_str(), "64", "64",
          static_cast<char*>(nullptr));
  });
  // Without a child the probe stays empty, and the tests fail on their comparisons.
  if (!started) return probe;
  GIOChannel* rd = child.read;
  GIOChannel* wr = child.write;
  PlugInConfig config = {3, 64, 64, -1, 1.0, 0, 0, {6, 7, 4, 24}, -1};
  PlugInProcRun run = {const_cast<gchar*>("probe"), 0, nullptr};
  // The configuration has to go first, and the run that sets the probe working follows it.
  if (wire_send_config(wr, &config) && wire_send_proc_run(wr, &run)) {
    // One message is read and answered at a time, since the probe waits for each reply. A closed
    // pipe ends the loop, and so does any message other than a procedure run, such as the probe's
    // own return.
    for (;;) {
      WireMessage msg;
      if (!wire_read_msg(rd, &msg)) break;
      if (msg.type != MSG_PROC_RUN) {
        wire_destroy(&msg);
        break;
      }
      auto* call = static_cast<PlugInProcRun*>(msg.data);
      std::vector<PlugInParam> values = answer(procs, call, &probe.calls);
      // The reply borrows the name from the call and the values from the vector, so the message is
      // destroyed only after the reply is sent.
      PlugInProcRun reply = {call->name, guint32(values.size()), values.data()};
      const bool ok = wire_send_proc_return(wr, &reply);
      wire_destroy(&msg);
      if (!ok) break;
    }
  }
  // The child is finished before its output is read, so that the file is complete.
  piped_child_finish(&child);
  probe.output = read_file(out);
  return probe;
}

TEST(XpdbCalls, AFullEditorAnswersEveryWrapper) {
  const Probe p = run_probe(full_editor());
  // The whole output is compared, so a stray warning fails too. For the wrappers of linked,
  // resolution and floating selection calls 0 means success, while selection_load answers 1.
  EXPECT_EQ(p.output,
            "available 1\n"
            "get_linked 1\n"
            "set_linked 0\n"
            "get_resolution 0 300 150\n"
            "set_resolution 0\n"
            "guides 3:30:2 7:70:1\n"
            "add_guide 11 12\n"
            "selection_bounds 1 2 3 40 30\n"
            "selection_load 1\n"
            "attached_to 2\n"
            "attach 0 rigor 0 relax 0\n"
            "tattoos 44 45\n");
  // The guides are walked by the procedure the editor has; the vertical
  // guide goes to the vertical procedure; the selection is loaded by its
  // channel alone when the procedure takes one argument.
  const std::set<std::string> made(p.calls.begin(), p.calls.end());
  // The calls are looked up in a set, so neither their order nor repeats matter here. The query
  // after guide 7 is the one answered by 0.
  for (const char* c : {"kesp_image_find_next_guide 1 0", "kesp_image_find_next_guide 1 3",
                        "kesp_image_find_next_guide 1 7", "kesp_image_add_vguide 1 10",
                        "kesp_image_add_hguide 1 20", "kesp_selection_load 9", "kesp_image_set_resolution 1 300 150",
                        "kesp_layer_set_linked 5 1", "kesp_floating_sel_attach 6 2"})
    EXPECT_TRUE(made.count(c)) << c;
}

TEST(XpdbCalls, MissingProceduresGiveNeutralValues) {
  std::map<std::string, FakeProc> procs = full_editor();
  // An erased procedure fails the info query, so its wrapper has to fall back without calling it.
  for (const char* gone : {"kesp_layer_get_linked", "kesp_layer_set_linked", "kesp_image_get_resolution",
                           "kesp_image_find_next_guide", "kesp_layer_get_tattoo", "kesp_floating_sel_attach"})
    procs.erase(gone);
  const Probe p = run_probe(procs);
  // Pieces of the output are looked for instead of the whole, each with the warning directly
  // before the result line it belongs to.
  const std::string& o = p.output;
  // Layers unlinked, one warning per call.
  EXPECT_NE(o.find("Warning: Procedure kesp_layer_get_linked not found. (Can not operate on linked layers)\n"
                   "get_linked 0\n"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("QLT: Warning: Procedure kesp_layer_set_linked not found. (Layer Can not be set to linked)\n"
                   "set_linked -1\n"),
            std::string::npos);
  // No resolution: 72 x 72.
  EXPECT_NE(o.find("QLT: Warning: Procedure kesp_image_get_resolution not found. (cannot save image resolution)\n"
                   "get_resolution -1 72 72\n"),
            std::string::npos);
  // The probe prints "guides" without a line end, so the warnings follow it directly. The walk
  // then stops at its first step, and the empty line is the end of that list.
  EXPECT_NE(o.find("guidesWarning: Procedure kesp_image_find_next_guide not found.\nQLT: Warning: Procedure "
                   "kesp_image_find_next_guide not found. (if image has guides they are not saved)\n\nadd_guide"),
            std::string::npos);
  // Each wrapper looks up its own procedure: with attach gone, rigor and relax still succeed.
  EXPECT_NE(o.find("QLT: Warning: Procedure kesp_floating_sel_attach not found. (cannot attach floating "
                   "selection)\nattach -1 rigor 0 relax 0\n"),
            std::string::npos);
  EXPECT_NE(o.find("QLT: Warning: Procedure kesp_layer_get_tattoo not found.\ntattoos 0 45\n"), std::string::npos);
  // The line end right after the full stop tells this plain warning from the QLT one, which goes
  // on with a reason.
  EXPECT_NE(o.find("Warning: Procedure kesp_image_get_resolution not found.\n"), std::string::npos);
}

TEST(XpdbCalls, FailingProceduresAndAnotherInterface) {
  std::map<std::string, FakeProc> procs = full_editor();
  // These procedures keep their interface, so the wrappers do call them and meet the failure in
  // the status, unlike a missing procedure, which is never called.
  procs["kesp_image_get_resolution"].status = PDB_EXECUTION_ERROR;
  procs["kesp_selection_bounds"].status = PDB_EXECUTION_ERROR;
  procs["kesp_selection_load"] = {{PDB_IMAGE, PDB_CHANNEL}, {}, PDB_EXECUTION_ERROR, {}};
  procs["kesp_layer_set_linked"].status = PDB_EXECUTION_ERROR;
  // One argument more than the wrapper expects: the procedure is found, but its interface is
  // refused.
  procs["kesp_layer_get_linked"].args = {PDB_LAYER, PDB_INT32};
  const Probe p = run_probe(procs);
  const std::string& o = p.output;
  // The dump sets the expected counts, 1 argument and 1 value, against the 2 and 1 found. Both
  // first types do match, 14 for the layer and 0 for the integer, so the count alone causes the
  // refusal.
  EXPECT_NE(o.find("Warning: Procedure kesp_layer_get_linked has unexpected Interface. (Can not operate on linked "
                   "layers)\nexpected: 1, 1, PARAM_LAYER = 14  PARAM_INT32 = 0\nl_nparams = 2\nl_nreturn_vals = 1\n"
                   "l_params[0].type = 14\nl_return_vals[0].type = 0\nget_linked 0\n"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("QLT: Error: p_set_linked to state 1 failed\nset_linked -1\n"), std::string::npos);
  // A failed call ends in the same fallback as a missing procedure, -1 and 72 by 72.
  EXPECT_NE(o.find("QLT: Error: PDB call of kesp_image_get_resolution failed\nget_resolution -1 72 72\n"),
            std::string::npos);
  // The corners are still the -1 that the probe put there, so a failed call leaves the caller's
  // variables alone.
  EXPECT_NE(o.find("QLT: Error: PDB call of kesp_selection_bounds failed staus=0\nselection_bounds 0 -1 -1 -1 -1\n"),
            std::string::npos);
  EXPECT_NE(o.find("QLT: Error: PDB call of kesp_selection_load failed status=0\nselection_load 0\n"),
            std::string::npos);
  // Two arguments: the image goes first.
  EXPECT_NE(std::find(p.calls.begin(), p.calls.end(), "kesp_selection_load 1 9"), p.calls.end());
  // The linked flag was never asked of a procedure of another interface.
  EXPECT_EQ(std::find(p.calls.begin(), p.calls.end(), "kesp_layer_get_linked 5"), p.calls.end());
}

}  // namespace
