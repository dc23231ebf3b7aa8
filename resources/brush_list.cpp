/*
 * Inserts brushes into a linked list at the place strcmp gives their names, next to a hash index
 * that counts how many members bear each name. kesp_brush_list_add settles the name first, then
 * has the brush inserted and indexed through the class's add hook, and last connects the rename
 * handler. A rename refreshes the index before clashes are looked for; a clash gives the brush a
 * numbered name and sends it through removal and adding again. The linked list, num_brushes and
 * both maps of the index must change together, which the add and remove hooks see to.
 */
#include "resources/brush_list.h"

#include <limits.h>
#include <string.h>

#include <string>
#include <unordered_map>

#include "base/check.h"

// The second map is needed because brush->name may already have changed by the time the old count
// has to be taken back.
struct KespBrushNameIndex {
  std::unordered_map<std::string, int> count;       // name -> members of that name
  std::unordered_map<KespBrush*, std::string> key;  // member -> name it is counted under
};

namespace {

KespListClass* parent_class = nullptr;

// A null name sorts as the empty string, the same value index_add counts it under.
const char* name_of(KespBrush* brush) { return brush->name ? brush->name : ""; }

void index_add(KespBrushList* list, KespBrush* brush) {
  std::string name = brush->name ? brush->name : "";
  list->names->count[name]++;
  list->names->key[brush] = std::move(name);
}

// Works from the stored key, not from brush->name, so it is still right after a rename. A brush
// that is not indexed is left alone.
void index_remove(KespBrushList* list, KespBrush* brush) {
  auto it = list->names->key.find(brush);
  if (it == list->names->key.end()) return;
  auto c = list->names->count.find(it->second);
  // Entries are dropped at zero, so a name missing from the map is a free name.
  if (c != list->names->count.end() && --c->second == 0) list->names->count.erase(c);
  list->names->key.erase(it);
}

// Whether a member other than the brush has the name.
bool name_taken(KespBrushList* list, KespBrush* brush, const std::string& name) {
  auto c = list->names->count.find(name);
  if (c == list->names->count.end()) return false;
  int others = c->second;
  auto k = list->names->key.find(brush);
  // The brush's own entry is no clash: with a count of 1 that is its own, others falls to 0 and
  // the name is free.
  if (k != list->names->key.end() && k->second == name) others--;
  return others > 0;
}

void kesp_brush_list_add_func(KespList* klist, gpointer object) {
  KespBrushList* list = KESP_BRUSH_LIST(klist);
  KespBrush* brush = KESP_BRUSH(object);
  const char* name = brush->name ? brush->name : "";
  // The link points at the pointer to change, so inserting at the head needs no special case. The
  // walk stops at the first name that is not smaller, which puts a brush in front of members with
  // an equal name.
  GSList** link = &klist->list;
  while (*link && strcmp(name_of(KESP_BRUSH((*link)->data)), name) < 0) link = &(*link)->next;
  *link = g_slist_prepend(*link, brush);
  list->num_brushes++;
  index_add(list, brush);
}

void kesp_brush_list_remove_func(KespList* klist, gpointer object) {
  KespBrushList* list = KESP_BRUSH_LIST(klist);
  klist->list = g_slist_remove(klist->list, object);
  list->num_brushes--;
  index_remove(list, KESP_BRUSH(object));
}

void kesp_brush_list_finalize(GObject* object) {
  KespBrushList* list = KESP_BRUSH_LIST(object);
  delete list->names;
  list->names = nullptr;
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

void kesp_brush_list_class_init(KespBrushListClass* klass) {
  // Kept so that finalize can chain up to the parent class.
  parent_class = static_cast<KespListClass*>(gtk_type_class(KESP_TYPE_LIST));
  KespListClass* list_class = KESP_LIST_CLASS(klass);
  list_class->add = kesp_brush_list_add_func;
  list_class->remove = kesp_brush_list_remove_func;
  G_OBJECT_CLASS(klass)->finalize = kesp_brush_list_finalize;
}

void kesp_brush_list_init(KespBrushList* list) {
  list->num_brushes = 0;
  list->names = new KespBrushNameIndex;
}

void renamed_cb(GtkObject* object, gpointer data) {
  kesp_brush_list_brush_renamed(KESP_BRUSH(object), KESP_BRUSH_LIST(data));
}

// The number behind a final '#': decimal digits of a positive number
// without a leading zero that fits an int; -1 otherwise.
long long suffix_number(const std::string& text) {
  // Ten digits are enough for INT_MAX and cannot overflow a long long, so the range test can wait
  // until the end: "2147483647" is accepted, "2147483648" gives -1.
  if (text.empty() || text[0] == '0' || text.size() > 10) return -1;
  long long n = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return -1;
    n = n * 10 + (ch - '0');
  }
  return n <= INT_MAX ? n : -1;
}

}  // namespace

GtkType kesp_brush_list_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespBrushList");
    info.object_size = sizeof(KespBrushList);
    info.class_size = sizeof(KespBrushListClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_brush_list_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_brush_list_init);
    type = gtk_type_unique(KESP_TYPE_LIST, &info);
  }
  return type;
}

KespBrushList* kesp_brush_list_new() {
  KespBrushList* list = KESP_BRUSH_LIST(gtk_type_new(kesp_brush_list_get_type()));
  kesp_object_sink(GTK_OBJECT(list));
  KESP_LIST(list)->type = KESP_TYPE_BRUSH;
  KESP_LIST(list)->weak = FALSE;
  return list;
}

void kesp_brush_list_add(KespBrushList* list, KespBrush* brush) {
  kesp_return_if_fail(KESP_IS_BRUSH_LIST(list));
  kesp_return_if_fail(KESP_IS_BRUSH(brush));
  // Must come before the insertion, which sorts and indexes the brush by the name it has at that
  // moment.
  kesp_brush_list_uniquefy_brush_name(list, brush);
  // When the base list refuses the brush, its floating reference is not taken over and no handler
  // is connected.
  if (!kesp_list_add(KESP_LIST(list), brush)) return;
  gtk_object_sink(GTK_OBJECT(brush));
  gtk_signal_connect(GTK_OBJECT(brush), "rename", GTK_SIGNAL_FUNC(renamed_cb), list);
}

void kesp_brush_list_remove(KespBrushList* list, KespBrush* brush) {
  kesp_return_if_fail(KESP_IS_BRUSH_LIST(list));
  kesp_return_if_fail(KESP_IS_BRUSH(brush));
  // Done first because the removal may drop the last reference and destroy the brush.
  gtk_signal_disconnect_by_data(GTK_OBJECT(brush), list);
  if (!kesp_list_remove(KESP_LIST(list), brush)) return;
}

int kesp_brush_list_length(KespBrushList* list) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_LIST(list), 0);
  return list->num_brushes;
}

int kesp_brush_list_index_of(KespBrushList* list, KespBrush* brush) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_LIST(list), -1);
  return g_slist_index(KESP_LIST(list)->list, brush);
}

KespBrush* kesp_brush_list_nth(KespBrushList* list, int n) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_LIST(list), nullptr);
  // The cast to guint would turn a negative position into a huge one.
  if (n < 0) return nullptr;
  return static_cast<KespBrush*>(g_slist_nth_data(KESP_LIST(list)->list, guint(n)));
}

KespBrush* kesp_brush_list_find_by_name(KespBrushList* list, const char* name) {
  if (!list || !name) return nullptr;
  kesp_return_val_if_fail(KESP_IS_BRUSH_LIST(list), nullptr);
  for (GSList* l = KESP_LIST(list)->list; l; l = l->next) {
    KespBrush* brush = KESP_BRUSH(l->data);
    if (brush->name && strcmp(brush->name, name) == 0) return brush;
  }
  return nullptr;
}

void kesp_brush_list_uniquefy_brush_name(KespBrushList* list, KespBrush* brush) {
  kesp_return_if_fail(KESP_IS_BRUSH_LIST(list));
  kesp_return_if_fail(KESP_IS_BRUSH(brush));
  const std::string name = brush->name ? brush->name : "";
  if (!name_taken(list, brush, name)) return;

  // If "Ink#3" is taken, the stem is "Ink" and the first candidate "Ink#4". If "Ink#03" is taken,
  // the leading zero disqualifies the suffix, so the whole name is the stem and the first
  // candidate is "Ink#03#2".
  std::string stem = name;
  long long counter = 1;
  const size_t hash = name.rfind('#');
  if (hash != std::string::npos) {
    const long long n = suffix_number(name.substr(hash + 1));
    if (n > 0) {
      stem = name.substr(0, hash);
      counter = n;
    }
  }
  std::string candidate = stem + "#" + std::to_string(counter + 1);
  while (name_taken(list, brush, candidate)) {
    counter++;
    candidate = stem + "#" + std::to_string(counter + 1);
  }

  kesp_brush_set_name(brush, candidate.c_str());
  // Removing and adding again moves a member to the place of its new name. The uniquefy call
  // inside the add returns at once, since the candidate was just found free.
  if (kesp_list_have(KESP_LIST(list), brush)) {
    auto hold = KespRef<KespBrush>::ref(brush);  // the list's own goes with the removal
    kesp_brush_list_remove(list, brush);
    kesp_brush_list_add(list, brush);
  }
}

void kesp_brush_list_brush_renamed(KespBrush* brush, KespBrushList* list) {
  kesp_return_if_fail(KESP_IS_BRUSH_LIST(list));
  kesp_return_if_fail(KESP_IS_BRUSH(brush));
  // Count the member under its new name before looking for clashes.
  if (list->names->key.count(brush)) {
    // index_remove still finds the old name in the key map, and index_add then reads the new one
    // from the brush.
    index_remove(list, brush);
    index_add(list, brush);
  }
  kesp_brush_list_uniquefy_brush_name(list, brush);
}
