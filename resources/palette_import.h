// Making palettes from other sources: the most frequent colours of an
// image, evenly spaced samples of the current gradient, and the colours of
// several palettes joined. The colour work needs no display; the import
// dialog builds on it.
#pragma once

#include <glib.h>

#include <unordered_map>
#include <vector>

struct KespImage;
struct Palette;

// At most this many distinct quantised colours are counted; the colours met
// after the limit are ignored.
inline constexpr size_t kPaletteImportMaxBuckets = 20001;

// The colours of an image quantised to multiples of an interval, each with
// its pixel count and the sums of the pixels' offsets from the quantised
// colour. Counts and sums are 64-bit: no image can overflow them, so the
// mean offset is exact at any count.
class PaletteBuckets {
 public:
  struct Bucket {
    guint64 count;
    guint64 red_sum, green_sum, blue_sum;
    guchar red, green, blue;
  };
  explicit PaletteBuckets(int interval);
  void add(guchar r, guchar g, guchar b);
  // Most frequent first; equal counts in the order first met.
  std::vector<Bucket> sorted() const;
  size_t size() const { return buckets_.size(); }

 private:
  int step_;
  std::vector<Bucket> buckets_;
  std::unordered_map<guint32, size_t> index_;
};

// Appends the first max_colors buckets as the mean colour of each, named
// "Untitled (occurs N)".
void palette_import_add_buckets(Palette* palette, const std::vector<PaletteBuckets::Bucket>& buckets,
                                int max_colors);
// Counts every pixel of the image's composite (alpha ignored; indexed
// pixels through the colormap).
void palette_import_count_image(KespImage* image, PaletteBuckets* buckets);
// Appends n samples (n at least 2) of the current gradient at 0, 1/(n-1),
// ... 1, named "Untitled"; FALSE when there is no current gradient.
gboolean palette_import_add_gradient(Palette* palette, int n);
// Appends a copy of every colour of each source, in order.
void palette_merge_into(Palette* palette, const std::vector<Palette*>& sources);
