// Undo stacks, levels and groups, and the round trip of every record kind.
#include <algorithm>
#include <functional>

#include "tests/model/undo_snapshot.h"
#include "tests/support/undo_levels.h"

using namespace undo_snapshot;

namespace {

// A record kind of the test's own: each record carries a number; pops and
// frees are logged as "p<n>/<direction>" and "f<n>/<direction>".
std::vector<std::string> trace;
// Read together with failing_number: probe_pop fails just for the record whose number matches, and
// only while this is true, so a leftover number alone does no harm.
bool fail_pops_of = false;
int failing_number = -1;

// Allocated with g_new in push_probe and released with g_free in probe_free, which the record
// calls when it is dropped. A pop does not free it, so one Probe lasts while its record moves
// between the two stacks.
struct Probe {
  int n;
};

gboolean probe_pop(KespImage*, int direction, int, void* data) {
  int n = static_cast<Probe*>(data)->n;
  trace.push_back("p" + std::to_string(n) + "/" + std::to_string(direction));
  // The entry is logged before the result is decided, so the trace shows failed attempts as well.
  // Returning FALSE here stands for a record that could not be applied.
  return !(fail_pops_of && n == failing_number);
}

void probe_free(int direction, void* data) {
  // The number has to be read before g_free below, as the Probe is gone afterwards. In the
  // expected traces direction 0 marks a record dropped from the undo stack and 1 one dropped from
  // the redo stack.
  trace.push_back("f" + std::to_string(static_cast<Probe*>(data)->n) + "/" +
                  std::to_string(direction));
  g_free(data);
}

bool push_probe(KespImage* im, int n) {
  KespUndo* u = undo_push(im, UNDO_MISC);
  // The Probe is allocated only once there is a record to own it, so a refused push leaves nothing
  // to release and nothing in the trace.
  if (!u) return false;
  auto* p = g_new(Probe, 1);
  p->n = n;
  u->data = p;
  u->pop_func = probe_pop;
  u->free_func = probe_free;
  return true;
}

// The stack as a string, top first: numbers for records, | for markers.
std::string stack(GSList* list) {
  // Works only on stacks filled by push_probe, because the data of each record is read as a Probe.
  // Group markers are list elements with null data. Numbers are joined without a separator, so the
  // tests keep to single digits: records 3 and 1 read "31", just as a record 31 would. A null list
  // gives an empty string.
  std::string s;
  for (GSList* l = list; l; l = l->next)
    s += l->data ? std::to_string(static_cast<Probe*>(static_cast<KespUndo*>(l->data)->data)->n)
                 : "|";
  return s;
}

class Undo : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    // The trace and the failure switch are variables of the file, not of the fixture, so without
    // this reset one test's log or armed failure would reach the next.
    trace.clear();
    fail_pops_of = false;
    failing_number = -1;
  }
};

// A call that finds nothing to move returns FALSE before it reaches the display flush, so the
// flush count stays at zero.
TEST_F(Undo, EmptyStacksMoveNothingAndFlushNothing) {
  KespImage* im = image(8, 8);
  EXPECT_FALSE(undo_pop(im));
  EXPECT_FALSE(undo_redo(im));
  EXPECT_EQ(kesp_service_count("qdisplays_flush"), 0);
}

// The limit counts levels, not records: a group is one level however many records it holds, and it
// is dropped whole. In the first case the third push exceeds a limit of 2, so record 1 is freed
// and "32" remains.
TEST_F(Undo, TrimmingKeepsTheNewestLevels) {
  struct Case {
    int levels;
    std::function<void(KespImage*)> fill;
    std::string stack;
    std::vector<std::string> freed;
    int level_count;
  } cases[] = {
      {2, [](KespImage* im) { for (int i = 1; i <= 3; i++) push_probe(im, i); }, "32", {"f1/0"}, 2},
      {1,
       [](KespImage* im) {
         // Three records in one group are a single level, so a limit of 1 frees nothing while the
         // group is filled. Record 4 then makes a second level and the whole group goes, its
         // newest record first: 3, 2, 1.
         undo_push_group_start(im, UNDO_GROUP_MISC);
         for (int i = 1; i <= 3; i++) push_probe(im, i);
         undo_push_group_end(im);
         push_probe(im, 4);
       },
       "4", {"f3/0", "f2/0", "f1/0"}, 1},
      {2,
       [](KespImage* im) {
         // Record 1, the group of 2 and 3, and record 4 make three levels against a limit of 2.
         // Only record 1 is freed; the group keeps both its markers, which gives "4|32|".
         push_probe(im, 1);
         undo_push_group_start(im, UNDO_GROUP_PAINT);
         push_probe(im, 2);
         push_probe(im, 3);
         undo_push_group_end(im);
         push_probe(im, 4);
       },
       "4|32|", {"f1/0"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack);
    trace.clear();
    // Set before the fill, since trimming happens as the records are pushed.
    levels_of_undo = c.levels;
    KespImage* im = image(8, 8);
    c.fill(im);
    EXPECT_EQ(stack(im->undo_stack), c.stack);
    EXPECT_EQ(trace, c.freed);
    EXPECT_EQ(im->undo_levels, c.level_count);
  }
}

TEST_F(Undo, LevelZeroRecordsNothingAndDropsTheHistory) {
  KespImage* im = image(8, 8);
  push_probe(im, 1);
  push_probe(im, 2);
  levels_of_undo = 0;
  // The refused push is also what drops the history.
  EXPECT_FALSE(push_probe(im, 3));
  // The older records would otherwise be replayed over changes made
  // without any record.
  EXPECT_EQ(im->undo_stack, nullptr);
  // The records are freed from the top of the stack down, newest first.
  EXPECT_EQ(trace, (std::vector<std::string>{"f2/0", "f1/0"}));
  // A refused start does not raise the group depth, so the end below has no partner and returns
  // FALSE as well. A caller may therefore keep its start and end calls in pairs without testing
  // the results.
  EXPECT_FALSE(undo_push_group_start(im, UNDO_GROUP_MISC));
  EXPECT_EQ(undo_group_depth(im), 0);
  EXPECT_FALSE(push_probe(im, 4));
  EXPECT_FALSE(undo_push_group_end(im));
  EXPECT_EQ(im->undo_stack, nullptr);
  EXPECT_FALSE(undo_pop(im));
}

TEST_F(Undo, APushAfterUndoFreesTheRedoStack) {
  KespImage* im = image(8, 8);
  push_probe(im, 1);
  push_probe(im, 2);
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(stack(im->redo_stack), "2");
  // Drops the "p2/0" logged by the undo, so that what follows shows only what the new push frees.
  trace.clear();
  push_probe(im, 3);
  EXPECT_EQ(trace, (std::vector<std::string>{"f2/1"}));
  EXPECT_EQ(im->redo_stack, nullptr);
  EXPECT_EQ(stack(im->undo_stack), "31");
}

// Only the outermost start and end put markers on the stack; the inner pair merely changes the
// depth. The expected "|432|1" therefore has two markers and counts as two levels.
TEST_F(Undo, NestedGroupsAreOneLevelAndUndoRedoRestoresTheEntries) {
  KespImage* im = image(8, 8);
  push_probe(im, 1);
  undo_push_group_start(im, UNDO_GROUP_LAYER_MERGE);
  push_probe(im, 2);
  undo_push_group_start(im, UNDO_GROUP_MISC);
  push_probe(im, 3);
  undo_push_group_end(im);
  push_probe(im, 4);
  undo_push_group_end(im);
  EXPECT_EQ(im->undo_levels, 2);
  // The top element is the closing marker, so the next one is record 4. It was pushed as UNDO_MISC
  // but carries the type of the outer group, which the inner group did not replace.
  EXPECT_EQ(static_cast<KespUndo*>(im->undo_stack->next->data)->type, UNDO_GROUP_LAYER_MERGE);
  const std::string before = stack(im->undo_stack);
  EXPECT_EQ(before, "|432|1");
  // An undo runs from one marker to the other and moves each entry to the redo stack as it goes,
  // which reverses them: "|432|" becomes "|234|". The redo reverses them once more and so restores
  // the original order, markers included.
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(trace, (std::vector<std::string>{"p4/0", "p3/0", "p2/0"}));
  EXPECT_EQ(stack(im->redo_stack), "|234|");
  EXPECT_EQ(im->undo_levels, 1);
  EXPECT_TRUE(undo_redo(im));
  EXPECT_EQ(stack(im->undo_stack), before);
  EXPECT_EQ(im->undo_levels, 2);
  EXPECT_GE(kesp_service_count("qdisplays_flush"), 2);
}

TEST_F(Undo, EmptyGroupsAndFailedPopsDoNotEndTheCall) {
  KespImage* im = image(8, 8);
  push_probe(im, 1);
  push_probe(im, 2);
  // The stack now reads "||21". An empty group changes nothing the user could see, so undo passes
  // over both markers and goes on until a record has been popped.
  undo_push_group_start(im, UNDO_GROUP_MISC);
  undo_push_group_end(im);
  EXPECT_TRUE(undo_pop(im));  // the empty group, then record 2
  EXPECT_EQ(stack(im->undo_stack), "1");
  EXPECT_EQ(trace, (std::vector<std::string>{"p2/0"}));
  // A record whose object is gone fails its pop; the call goes on to the
  // level below.
  push_probe(im, 3);
  fail_pops_of = true;
  failing_number = 3;
  // Removes the earlier pop and the free of record 2, which went when pushing record 3 cleared the
  // redo stack.
  trace.clear();
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(trace, (std::vector<std::string>{"p3/0", "p1/0"}));
  EXPECT_EQ(im->undo_stack, nullptr);
  // A record whose pop fails still moves to the redo stack. Record 3 went first and 1 after it, so
  // 1 is on top and the string reads "13".
  EXPECT_EQ(stack(im->redo_stack), "13");
}

TEST_F(Undo, DisabledUndoRecordsNothingAndRefusesUndoAndRedo) {
  KespImage* im = image(8, 8);
  push_probe(im, 1);
  push_probe(im, 2);
  // Puts record 2 on the redo stack, so both stacks hold something when undo is disabled and later
  // enabled.
  ASSERT_TRUE(undo_pop(im));
  kesp_image_disable_undo(im);
  EXPECT_FALSE(push_probe(im, 3));
  EXPECT_FALSE(undo_push_group_start(im, UNDO_GROUP_MISC));
  EXPECT_EQ(undo_group_depth(im), 0);
  EXPECT_FALSE(undo_pop(im));
  EXPECT_FALSE(undo_redo(im));
  EXPECT_EQ(stack(im->undo_stack), "1");  // the history is kept ...
  trace.clear();
  // Changes made while undo was off have no records, so the kept ones may no longer fit the image.
  // Enabling therefore frees both stacks, the undo stack first.
  kesp_image_enable_undo(im);  // ... until undo comes back
  EXPECT_EQ(trace, (std::vector<std::string>{"f1/0", "f2/1"}));
  EXPECT_EQ(im->undo_stack, nullptr);
}

TEST_F(Undo, GroupsArePerImageAndAnOpenGroupIsClosedAgain) {
  KespImage* a = image(8, 8);
  KespImage* b = image(8, 8);
  // A caller that opened a group on a and never closed it ...
  EXPECT_TRUE(undo_push_group_start(a, UNDO_GROUP_MISC));
  push_probe(a, 1);
  // ... leaves the groups of b alone.
  EXPECT_TRUE(undo_push_group_start(b, UNDO_GROUP_PAINT));
  push_probe(b, 2);
  push_probe(b, 3);
  EXPECT_TRUE(undo_push_group_end(b));
  EXPECT_EQ(stack(b->undo_stack), "|32|");
  EXPECT_EQ(b->undo_levels, 1);
  // Undo on a waits for the group to be closed.
  EXPECT_FALSE(undo_pop(a));
  // Returns how many open groups it closed. The closing marker is written too, and the pop below
  // then takes the group as one level.
  EXPECT_EQ(undo_push_group_end_all(a), 1);
  EXPECT_EQ(undo_group_depth(a), 0);
  EXPECT_TRUE(undo_pop(a));
  EXPECT_EQ(stack(a->redo_stack), "|1|");
  // An end without a start changes nothing.
  EXPECT_FALSE(undo_push_group_end(a));
  EXPECT_EQ(stack(a->redo_stack), "|1|");
  // Freeing the history also forgets a group left open: recording and
  // Undo work again at once.
  EXPECT_TRUE(undo_push_group_start(a, UNDO_GROUP_MISC));
  push_probe(a, 4);
  // Besides the records, this resets the depth and pushing_undo_group. If either stayed set,
  // record 5 would be taken as part of the old group and the undo at the end would be refused.
  undo_free(a);
  EXPECT_EQ(undo_group_depth(a), 0);
  EXPECT_EQ(a->pushing_undo_group, 0);
  push_probe(a, 5);
  EXPECT_EQ(stack(a->undo_stack), "5");
  EXPECT_TRUE(undo_pop(a));
}

// The levels as a reader of the history sees them: records outside groups,
// closed and empty groups, the group still being recorded on top, and the
// redo stack's groups after an Undo.
TEST_F(Undo, TheStacksReadAsLevels) {
  KespImage* im = image(8, 8);
  EXPECT_EQ(undo_levels(im), UndoLevels{});
  push_probe(im, 1);
  undo_push_group_start(im, UNDO_GROUP_PAINT);
  push_probe(im, 2);
  push_probe(im, 3);
  undo_push_group_end(im);
  undo_push_group_start(im, UNDO_GROUP_MISC);
  undo_push_group_end(im);
  undo_push_group_start(im, UNDO_GROUP_FLOAT);
  // The open group shows its type although it holds no record yet. The closed empty group reads as
  // type 0, because markers are null and the type is kept in the records, of which it has none.
  EXPECT_EQ(undo_levels(im), (UndoLevels{undo_group(UNDO_GROUP_FLOAT, 0), undo_group(0, 0),
                                         undo_group(UNDO_GROUP_PAINT, 2),
                                         undo_record(UNDO_MISC)}));
  push_probe(im, 4);
  EXPECT_EQ(undo_levels(im).front(), undo_group(UNDO_GROUP_FLOAT, 1));
  undo_push_group_end(im);
  // The reader and the image's own counter must agree once no group is open. Both count the empty
  // group, which makes four levels here.
  EXPECT_EQ(int(undo_levels(im).size()), im->undo_levels);
  ASSERT_TRUE(undo_pop(im));
  ASSERT_TRUE(undo_pop(im));  // the empty group and the paint group
  // The argument 1 selects the redo stack. What was undone last is on top there, so the levels
  // come in the opposite order: paint, empty, float.
  EXPECT_EQ(undo_stack_levels(im, 1),
            (UndoLevels{undo_group(UNDO_GROUP_PAINT, 2), undo_group(0, 0),
                        undo_group(UNDO_GROUP_FLOAT, 1)}));
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_record(UNDO_MISC)});
}

TEST_F(Undo, DisablingInsideAGroupStillClosesIt) {
  KespImage* im = image(8, 8);
  undo_push_group_start(im, UNDO_GROUP_MISC);
  push_probe(im, 1);
  kesp_image_disable_undo(im);
  // FALSE says that nothing is being recorded, yet the call still lowers the depth and writes the
  // closing marker. Without that marker the kept history would hold a group with no end.
  EXPECT_FALSE(undo_push_group_end(im));
  EXPECT_EQ(undo_group_depth(im), 0);
  EXPECT_EQ(im->pushing_undo_group, 0);
  EXPECT_EQ(stack(im->undo_stack), "|1|");
}

TEST_F(Undo, DestroyingTheImageFreesBothStacks) {
  KespImage* im = image(8, 8);
  push_probe(im, 1);
  push_probe(im, 2);
  ASSERT_TRUE(undo_pop(im));
  trace.clear();
  close(im);
  // The order in which the two stacks are freed is not part of what is tested, so the entries are
  // sorted before the comparison.
  std::sort(trace.begin(), trace.end());
  EXPECT_EQ(trace, (std::vector<std::string>{"f1/0", "f2/1"}));
}

// ---- Record kinds ----

class Kinds : public UndoTest {};

// One round trip: snapshot, change (which pushes), Undo equals before, Redo
// equals after; the dirty counter follows.
struct RoundTrip {
  const char* name;
  // An undo takes this amount off im->dirty again and a redo puts it back. It is 0 for the
  // selection and the layer move, which leave the counter alone.
  int dirty_delta;  // of one push
  std::function<void(KespImage*)> change;
};

// Each case gets a fresh image with two layers, a parasite, a channel and a selection, and its
// change must leave exactly one level. A change that calls an undo_push function itself has to do
// so before it alters anything, since the record takes the old state.
TEST_F(Kinds, EveryKindUndoesAndRedoesExactly) {
  const Bytes red = {200, 10, 10, 255};
  const RoundTrip cases[] = {
      {"image area", 1,
       [](KespImage* im) {
         KespDrawable* d = KESP_DRAWABLE(im->active_layer);
         undo_push_image(im, d, 30, 20, 100, 90);
         // The push takes corners and fill_rect takes a size, so 30, 20 to 100, 90 is the same
         // area as 70 by 70 at 30, 20. Painting outside the recorded area would not be undone.
         fill_rect(d, 30, 20, 70, 70, {1, 2, 3, 4});
       }},
      {"sparse image mod", 1,
       [](KespImage* im) {
         KespDrawable* d = KESP_DRAWABLE(im->active_layer);
         // The old tile at (64, 64) only, as a paint stroke keeps it.
         TileManager* old = tile_manager_new(d->width, d->height, d->bytes);
         PixelRegion src, dst;
         // The layer is 130 by 100, so the tile at (64, 64) is 64 wide but only 100 - 64 = 36
         // high. The region must end with the layer. The painted square from 70 to 90 lies inside
         // this one tile.
         pixel_region_init(&src, d->tiles, 64, 64, 64, d->height - 64, false);
         pixel_region_init(&dst, old, 64, 64, 64, d->height - 64, true);
         copy_region(&src, &dst);
         undo_push_image_mod(im, d, 70, 70, 90, 90, old, TRUE);
         fill_rect(d, 70, 70, 20, 20, {9, 9, 9, 9});
       }},
      {"selection", 0,
       [](KespImage* im) {
         channel_push_undo(im->selection_mask);
         channel_combine_rect(im->selection_mask, ADD, 5, 5, 40, 30);
       }},
      {"layer move", 0,
       [](KespImage* im) {
         undo_push_layer_displace(im, im->active_layer);
         KESP_DRAWABLE(im->active_layer)->offset_x += 7;
       }},
      {"layer added", 1,
       [](KespImage* im) {
         kesp_image_add_layer(im, new_layer(im, 20, 20, RGBA_GIMAGE, {5, 5, 5, 5}, "new"), 0);
       }},
      {"layer removed", 1,
       [](KespImage* im) { kesp_image_remove_layer(im, im->active_layer); }},
      {"layer tiles", 1,
       [](KespImage* im) {
         KespDrawable* d = KESP_DRAWABLE(im->active_layer);
         undo_push_layer_mod(im, im->active_layer);
         // The old tile manager now belongs to the record, so it is replaced here, neither written
         // to nor destroyed. Size, bytes, type and alpha describe the tiles and have to change
         // along with them.
         d->tiles = tile_manager_new(10, 12, 3);
         d->width = 10;
         d->height = 12;
         d->bytes = 3;
         d->type = RGB_GIMAGE;
         d->has_alpha = FALSE;
         d->offset_x = 3;
         fill_rect(d, 0, 0, 10, 12, {7, 7, 7});
       }},
      {"mask added", 1,
       [](KespImage* im) {
         KespLayer* l = im->active_layer;
         KespLayerMask* m = layer_create_mask(l, WHITE_MASK);
         kesp_image_add_layer_mask(im, l, m);
       }},
      {"channel added", 1,
       [](KespImage* im) {
         KespChannel* c = channel_new(im, im->width, im->height, "c", 128, nullptr);
         fill_rect(KESP_DRAWABLE(c), 0, 0, 10, 10, {77});
         kesp_image_add_channel(im, c, 0);
       }},
      {"channel scaled", 1,
       [](KespImage* im) { channel_scale(im->active_channel, im->width / 2, im->height / 2); }},
      {"channel removed", 1,
       [](KespImage* im) { kesp_image_remove_channel(im, im->active_channel); }},
      {"image size", 1,
       [](KespImage* im) {
         undo_push_qimage_mod(im);
         im->width = 50;
         im->height = 60;
       }},
      {"image parasite", 1,
       [](KespImage* im) {
         // The parasite is freed right after it has been attached, so the image must keep a copy
         // of its own. The length 3 leaves out the terminating null of "abc".
         KespParasite* p = parasite_new("note", PARASITE_PERSISTENT | PARASITE_UNDOABLE, 3, "abc");
         kesp_image_attach_parasite(im, p);
         parasite_free(p);
       }},
      {"drawable parasite", 1,
       [](KespImage* im) {
         KespParasite* p = parasite_new("tag", PARASITE_UNDOABLE, 2, "xy");
         kesp_drawable_attach_parasite(KESP_DRAWABLE(im->active_layer), p);
         parasite_free(p);
       }},
      {"drawable parasite removed", 1,
       [](KespImage* im) {
         kesp_drawable_detach_parasite(KESP_DRAWABLE(im->active_layer), "old");
       }},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    KespImage* im = image(160, 120);
    undo_push_group_start(im, UNDO_GROUP_MISC);  // the fixture is not part of it
    kesp_image_add_layer(im, new_layer(im, 160, 120, RGBA_GIMAGE, {1, 1, 1, 255}, "bg"), 0);
    KespLayer* top = kesp_image_add_layer(im, new_layer(im, 130, 100, RGBA_GIMAGE, red), 0);
    KESP_DRAWABLE(top)->offset_x = 10;
    fill_rect(KESP_DRAWABLE(top), 60, 60, 10, 10, {0, 0, 200, 128});
    KespParasite* old = parasite_new("old", PARASITE_UNDOABLE, 1, "o");
    // Gives the "drawable parasite removed" case something to detach.
    parasite_list_add(KESP_DRAWABLE(top)->parasites, old);
    parasite_free(old);
    KespChannel* ch = channel_new(im, 160, 120, "saved", 100, nullptr);
    fill_rect(KESP_DRAWABLE(ch), 20, 20, 30, 30, {200});
    kesp_image_add_channel(im, ch, 0);
    channel_combine_rect(im->selection_mask, ADD, 50, 50, 20, 20);
    undo_push_group_end(im);
    // Drops the records made while the image was built, so the single undo_pop further down can
    // only meet the change under test.
    undo_free(im);
    kesp_image_set_active_layer(im, top);
    // The scaling and removal cases work on im->active_channel, which has to be set first. The
    // other cases use the active layer or name their object themselves.
    if (std::string(c.name).find("channel") == 0 && std::string(c.name) != "channel added")
      kesp_image_set_active_channel(im, ch);
    im->dirty = 0;

    const std::string before = snapshot(im);
    c.change(im);
    EXPECT_EQ(im->dirty, c.dirty_delta);
    const std::string after = snapshot(im);
    // Guards the test itself: if the snapshot did not notice the change, the comparisons below
    // would succeed without proving anything.
    EXPECT_FALSE(same(before, after));
    EXPECT_TRUE(undo_pop(im));
    EXPECT_TRUE(same(snapshot(im), before));
    EXPECT_EQ(im->dirty, 0);
    EXPECT_TRUE(undo_redo(im));
    EXPECT_TRUE(same(snapshot(im), after));
    EXPECT_EQ(im->dirty, c.dirty_delta);
    // Undoes a second time, because the redo has exchanged the contents of the record once more
    // and they must still be right.
    EXPECT_TRUE(undo_pop(im));
    EXPECT_TRUE(same(snapshot(im), before));
  }
}

TEST_F(Kinds, SparsePopsExchangeTilesWithoutCopying) {
  KespImage* im = image(256, 128);
  KespLayer* l = kesp_image_add_layer(im, new_layer(im, 256, 128, RGBA_GIMAGE, {1, 2, 3, 4}), 0);
  undo_free(im);
  KespDrawable* d = KESP_DRAWABLE(l);
  TileManager* old = tile_manager_new(256, 128, 4);
  Tile* kept;
  {
    // Both managers now refer to the same Tile, and no pixels are copied. The lock is released at
    // the end of this block, before the tile is pushed and painted over.
    TileLock lock = tile_manager_lock_tile(d->tiles, 130, 10, false);
    kept = lock.get();
    tile_manager_map_tile(old, 130, 10, kept);
  }
  ASSERT_TRUE(undo_push_image_mod(im, d, 128, 0, 192, 64, old, TRUE));
  // The area is exactly the tile that holds (130, 10). As that tile is shared with the record,
  // writing gives the layer a tile of its own and leaves the kept one as it was.
  fill_rect(d, 128, 0, 64, 64, {9, 9, 9, 9});
  Tile* painted = tile_manager_get_tile(d->tiles, 130, 10, false, false);
  EXPECT_NE(painted, kept);
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(tile_manager_get_tile(d->tiles, 130, 10, false, false), kept);
  // The record, now on the redo stack, still owns old, so it may be read here. The tiles have
  // changed places, which makes a redo as cheap as the undo.
  EXPECT_EQ(tile_manager_get_tile(old, 130, 10, false, false), painted);
  EXPECT_EQ(get(d, 130, 10), (Bytes{1, 2, 3, 4}));
}

TEST_F(Kinds, SelectionUndoRestoresTheBoundsCache) {
  KespImage* im = image(100, 80);
  KespChannel* mask = im->selection_mask;
  channel_combine_rect(mask, ADD, 10, 20, 30, 10);
  channel_clear(mask);  // records the selection
  int x1, y1, x2, y2;
  // Asking for the bounds of the empty mask fills the cache with the empty state, so the undo has
  // something wrong to replace.
  EXPECT_FALSE(channel_bounds(mask, &x1, &y1, &x2, &y2));
  EXPECT_TRUE(undo_pop(im));
  // The fields are read directly, because channel_bounds could work them out anew and hide a stale
  // cache. The rectangle at 10, 20 of size 30 by 10 gives 10, 20, 40, 30: the right and lower
  // bounds are exclusive.
  EXPECT_TRUE(mask->bounds_known);
  EXPECT_FALSE(mask->empty);
  EXPECT_EQ((std::vector<int>{mask->x1, mask->y1, mask->x2, mask->y2}),
            (std::vector<int>{10, 20, 40, 30}));
  EXPECT_TRUE(undo_redo(im));
  EXPECT_TRUE(mask->empty);
  // An empty mask has the whole channel as its cached bounds, so the coordinates mean a selection
  // only when empty is false.
  EXPECT_EQ((std::vector<int>{mask->x1, mask->y1, mask->x2, mask->y2}),
            (std::vector<int>{0, 0, 100, 80}));
}

TEST_F(Kinds, RemovedObjectsBelongToTheirRecords) {
  KespImage* im = image(32, 32);
  KespLayer* a = kesp_image_add_layer(im, new_layer(im, 32, 32, RGBA_GIMAGE, {1, 1, 1, 1}), 0);
  KespLayer* b = kesp_image_add_layer(im, new_layer(im, 8, 8, RGBA_GIMAGE, {2, 2, 2, 2}), 0);
  gtk_object_ref(GTK_OBJECT(b));  // to see it survive and go
  // Undo of the addition takes b out and makes a active again; freeing the
  // redo stack then drops it.
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(im->active_layer, a);
  EXPECT_EQ(kesp_image_get_layer_index(im, b), -1);
  EXPECT_TRUE(undo_redo(im));
  EXPECT_EQ(kesp_image_get_layer_index(im, b), 0);
  EXPECT_EQ(im->active_layer, b);
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(G_OBJECT(b)->ref_count, 3u);  // ours, the record's and the image's it took
  push_probe(im, 1);                      // frees the redo stack
  EXPECT_EQ(G_OBJECT(b)->ref_count, 1u);
  gtk_object_unref(GTK_OBJECT(b));
}

TEST_F(Kinds, MaskRemovalRedrawsOnlyForDiscard) {
  for (int mode : {APPLY, DISCARD}) {
    SCOPED_TRACE(mode);
    KespImage* im = image(32, 32);
    KespLayer* l = kesp_image_add_layer(im, new_layer(im, 32, 32, RGBA_GIMAGE, {1, 1, 1, 200}), 0);
    KespLayerMask* m = kesp_image_add_layer_mask(im, l, layer_create_mask(l, BLACK_MASK));
    ASSERT_NE(m, nullptr);
    const std::string with_mask = snapshot(im);
    kesp_image_remove_layer_mask(im, l, mode);
    EXPECT_EQ(l->mask, nullptr);
    // The black mask is zero everywhere, so applying it takes the alpha of the layer from 200 to
    // 0.
    if (mode == APPLY) EXPECT_EQ(get(KESP_DRAWABLE(l), 3, 3)[3], 0);
    // Forgets the redraws of the removal, so that only those of the undo are counted.
    kesp_service_calls_clear();
    EXPECT_TRUE(undo_pop(im));
    EXPECT_EQ(l->mask, m);
    EXPECT_TRUE(same(snapshot(im), with_mask));
    // The image record of APPLY redraws the layer; the mask record adds a
    // redraw of its own only for DISCARD.
    EXPECT_EQ(kesp_service_count("qdisplays_update_area"), 1);
  }
}

// A pop exchanges the state in the record with that of the active tool, but only when their IDs
// match. After the undo the tool holds 1, 2 and the record 40, 41.
TEST_F(Kinds, PaintAndTransformRecordsServeTheirOwnTool) {
  KespImage* im = image(16, 16);
  FakeTool tool = {};
  tool.paint = true;
  tool.last.x = 40;
  tool.last.y = 41;
  tool.ID = 7;
  kesp_service_set_active_tool(&tool);
  auto* p = g_new0(PaintUndoData, 1);
  p->tool_ID = 7;
  p->lastx = 1;
  p->lasty = 2;
  p->lastpressure = 0.5;
  ASSERT_TRUE(undo_push_paint(im, p));
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(tool.last.x, 1);
  EXPECT_EQ(tool.last.y, 2);
  EXPECT_EQ(tool.last.pressure, 0.5);
  tool.ID = 8;  // another tool: nothing changes
  EXPECT_TRUE(undo_redo(im));
  EXPECT_EQ(tool.last.x, 1);

  // The service keeps the address of this variable, so assigning to it changes the active tool
  // without registering it again.
  tool = {};
  tool.transform = true;
  tool.outline_paused = 1;
  for (int i = 0; i < 8; i++) tool.trans_info[i] = i + 1;
  tool.original = tile_manager_new(4, 4, 4);
  tool.ID = 9;
  auto* t = g_new0(TransformUndoData, 1);
  t->tool_ID = 9;
  // Undo swaps element 3, which is 3 + 1 = 4 in the tool, with -3 from the record. The record's
  // original is null from g_new0, so the tool ends up with none and the record keeps the tiles
  // until the redo.
  for (int i = 0; i < 8; i++) t->trans_info[i] = -i;
  ASSERT_TRUE(undo_push_transform(im, t));
  TileManager* original = tool.original;
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(tool.trans_info[3], -3);
  EXPECT_EQ(tool.original, nullptr);
  EXPECT_TRUE(undo_redo(im));
  EXPECT_EQ(tool.original, original);
  EXPECT_EQ(tool.state, TOOL_ACTIVE);
  EXPECT_EQ(tool.outline_paused, 0);
  EXPECT_EQ(tool.outline_draws, 1);
  // After the redo the tiles are back in the tool, where no record owns them, so the test has to
  // destroy them.
  tile_manager_destroy(tool.original);
}

TEST_F(Kinds, GuidesComeBackAndDeletedOnesGoWithTheirLastRecord) {
  KespImage* im = image(16, 16);
  auto* g = g_new0(KespGuide, 1);
  *g = {0, 5, 1, 42};
  im->guides = g_list_prepend(im->guides, g);
  ASSERT_TRUE(undo_push_guide(im, g));
  // A position of -1 marks a deleted guide. It stays in im->guides while a record refers to it,
  // because an undo must be able to bring back the same object.
  g->position = -1;  // deleted by the user
  EXPECT_TRUE(undo_pop(im));
  EXPECT_EQ(g->position, 5);
  EXPECT_TRUE(undo_redo(im));
  EXPECT_EQ(g->position, -1);
  EXPECT_EQ(g->ref_count, 1);
  undo_free(im);  // the last record goes, and the guide with it
  EXPECT_EQ(im->guides, nullptr);
}

// Tiles and mask data passed to a push belong to the callee even if it returns FALSE. The caller
// must not free or use them afterwards.
TEST_F(Kinds, RefusedPushesReleaseWhatTheyWereHanded) {
  KespImage* im = image(32, 32);
  KespLayer* l = kesp_image_add_layer(im, new_layer(im, 32, 32, RGBA_GIMAGE, {1, 1, 1, 1}), 0);
  undo_free(im);
  kesp_image_disable_undo(im);
  const int dirty = im->dirty;
  auto* m = g_new0(MaskUndoData, 1);
  m->tiles = tile_manager_new(3, 3, 1);
  EXPECT_FALSE(undo_push_mask(im, m));
  EXPECT_FALSE(undo_push_image_mod(im, KESP_DRAWABLE(l), 0, 0, 1, 1, tile_manager_new(1, 1, 4),
                                   FALSE));
  EXPECT_FALSE(undo_push_image(im, KESP_DRAWABLE(l), 0, 0, 4, 4));
  // Of the three refused pushes the two for image pixels each mark the image as changed, and the
  // mask push does not.
  EXPECT_EQ(im->dirty, dirty + 2);  // marked although nothing was recorded
  // A removal without record releases the layer at once.
  gtk_object_ref(GTK_OBJECT(l));
  EXPECT_NE(kesp_image_remove_layer(im, l), nullptr);
  // Without a record nothing takes over the image's reference, so only the one taken by the test
  // is left.
  EXPECT_EQ(G_OBJECT(l)->ref_count, 1u);
  gtk_object_unref(GTK_OBJECT(l));
  EXPECT_EQ(im->undo_stack, nullptr);
}

}  // namespace
