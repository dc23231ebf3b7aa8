/*
 * Keeps an index of the names used in an image, one set for layers and one for channels, so that a
 * unique name is found without walking the siblings. The index is built on first need, and callers
 * must report each addition, removal, rename and change of a layer's linked flag. Each member's
 * name is stored as a copy, so the counts stay balanced even after the drawable's own string has
 * been freed. drawable_names_unique picks a free name and, for a member, registers it as well.
 */
#include "model/drawable_names.h"

#include <glib.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"

namespace {

// One list's names.
struct SiblingNames {
  std::unordered_map<KespDrawable*, std::string> members;  // each member's current name
  // A name whose count reaches 0 is erased, so being present means being taken.
  std::unordered_map<std::string, int> counts;             // name -> members holding it
  // base -> H: every "base#2" … "base#(H-1)" is held, so a search from 2
  // may start at H.
  std::unordered_map<std::string, long long> held_below;
  std::unordered_set<const KespDrawable*> linked;  // layers only: members whose flag is set

  // "base#n" with n written as a number is split; FALSE otherwise.
  static bool split(const std::string& name, std::string* base, long long* n) {
    size_t hash = name.rfind('#');
    if (hash == std::string::npos) return false;
    const char* digits = name.c_str() + hash + 1;
    char* end = nullptr;
    long long v = g_ascii_strtoll(digits, &end, 10);
    char check[32];
    g_snprintf(check, sizeof check, "%lld", v);
    // Printing the number back must give the same text, so "a#07", "a#+3" and numbers too large
    // for long long are not split. On failure base and n stay untouched, which
    // drawable_names_unique relies on.
    if (!*digits || strcmp(check, digits) != 0) return false;
    *base = name.substr(0, hash);
    *n = v;
    return true;
  }
  bool taken(const std::string& name) const { return counts.count(name) != 0; }
  void hold(const std::string& name) { counts[name]++; }
  void drop(const std::string& name) {
    auto it = counts.find(name);
    if (it == counts.end() || --it->second > 0) return;
    counts.erase(it);
    std::string base;
    long long n;
    if (!split(name, &base, &n)) return;
    auto h = held_below.find(base);
    // The freed number is now the first gap: with H at 6, dropping the last "Layer#4" lowers H to
    // 4, or later searches would skip the free name.
    if (h != held_below.end() && n >= 2 && n < h->second) h->second = n;
  }
};

}  // namespace

struct KespNameIndex {
  SiblingNames layers, channels;
};

namespace {
// Without create, a missing index gives null, so removals and queries never build one. Whatever is
// not a layer counts as a channel.
SiblingNames* names_of(KespImage* image, KespDrawable* d, bool create) {
  if (!image) return nullptr;
  if (!image->name_index) {
    if (!create) return nullptr;
    image->name_index = new KespNameIndex;
  }
  return KESP_IS_LAYER(d) ? &image->name_index->layers : &image->name_index->channels;
}
}  // namespace

void drawable_names_added(KespImage* image, KespDrawable* drawable) {
  SiblingNames* n = names_of(image, drawable, true);
  // A second addition is ignored, since holding the name twice would leave it taken for good.
  if (!n || n->members.count(drawable)) return;
  std::string name = drawable->name ? drawable->name : "";
  n->hold(name);
  n->members.emplace(drawable, std::move(name));
  if (KESP_IS_LAYER(drawable) && KESP_LAYER(drawable)->linked) n->linked.insert(drawable);
}

void drawable_names_removed(KespImage* image, KespDrawable* drawable) {
  SiblingNames* n = names_of(image, drawable, false);
  if (!n) return;
  auto it = n->members.find(drawable);
  if (it == n->members.end()) return;
  // Uses the stored copy, because drawable->name may already be freed or changed. The drawable
  // itself must still be alive for the type check above.
  n->drop(it->second);
  n->members.erase(it);
  n->linked.erase(drawable);
}

void drawable_names_renamed(KespImage* image, KespDrawable* drawable, const char* name) {
  SiblingNames* n = names_of(image, drawable, false);
  if (!n) return;
  auto it = n->members.find(drawable);
  if (it == n->members.end()) return;
  n->drop(it->second);
  it->second = name ? name : "";
  n->hold(it->second);
}

void drawable_names_forget(KespImage* image, bool layers) {
  if (!image || !image->name_index) return;
  (layers ? image->name_index->layers : image->name_index->channels) = SiblingNames();
}

bool drawable_names_member(KespImage* image, KespDrawable* drawable) {
  SiblingNames* n = names_of(image, drawable, false);
  return n && n->members.count(drawable) != 0;
}

// Call it after layer->linked has changed; it copies the flag's new state.
void drawable_names_linked_changed(KespImage* image, KespLayer* layer) {
  KespDrawable* d = KESP_DRAWABLE(layer);
  SiblingNames* n = names_of(image, d, false);
  if (!n || !n->members.count(d)) return;
  if (layer->linked)
    n->linked.insert(d);
  else
    n->linked.erase(d);
}

bool drawable_names_other_linked(KespImage* image, const KespLayer* layer) {
  if (!image || !image->name_index) return false;
  const auto& linked = image->name_index->layers.linked;
  // The layer itself is discounted: if it is the only linked one, 1 > 1 is false.
  return linked.size() > (linked.count(KESP_DRAWABLE(layer)) ? 1u : 0u);
}

void drawable_names_free(KespImage* image) {
  delete image->name_index;
  image->name_index = nullptr;
}

// Returns a new string for g_free; the image must not be null. For a drawable not yet a member the
// name is not reserved until drawable_names_added.
char* drawable_names_unique(KespImage* image, KespDrawable* drawable, const char* wanted) {
  SiblingNames* n = names_of(image, drawable, true);
  auto member = n->members.find(drawable);
  // The member's own name does not count against it.
  if (member != n->members.end()) n->drop(member->second);
  std::string name = wanted;
  if (n->taken(name)) {
    // "#n" at the end counts on from n; otherwise the count starts at 1.
    std::string base = name;
    long long number = 1;
    // A number too near the limit to count on from is part of the name.
    if (!SiblingNames::split(name, &base, &number) || number > (1LL << 62)) {
      base = name;
      number = 1;
    }
    const long long from = number + 1;
    long long c = from;
    long long& held = n->held_below.try_emplace(base, 2).first->second;
    // With "Layer" taken and H at 5, from is 2 and the search starts at "Layer#5".
    if (from >= 2 && from < held) c = held;
    for (;; c++) {
      name = base + "#" + std::to_string(c);
      if (!n->taken(name)) break;
    }
    // The search has shown that all numbers below c are held. That fails when from lies beyond H,
    // as the numbers between were not tried, so H then stays.
    if (from >= 2 && from <= held) held = c;
  }
  if (member != n->members.end()) {
    // Balances the drop above, even when the name is unchanged.
    n->hold(name);
    member->second = name;
  }
  return g_strdup(name.c_str());
}
