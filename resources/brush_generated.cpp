/*
 * Computes a round or elliptical brush mask from radius, hardness, angle and aspect ratio, as a
 * subclass of KespBrush. Creation, changed parameters, thaw and load all lead to
 * kesp_brush_generated_generate, which replaces base->mask and emits "dirty"; a pointer to the
 * earlier mask is invalid afterwards. freeze_count holds generation back so that several setters
 * can share one rebuild, and each freeze needs its thaw. Loading reads the file as text tokens,
 * checks them before creating the object and then uses the same setters.
 */
#include "resources/brush_generated.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/check.h"
#include "base/intl.h"
#include "base/settings.h"
#include "resources/resource_files.h"

namespace {

GtkObjectClass* parent_class = nullptr;

void kesp_brush_generated_destroy(GtkObject* object) {
  if (parent_class->destroy) parent_class->destroy(object);
}

void kesp_brush_generated_class_init(KespBrushGeneratedClass* klass) {
  parent_class = static_cast<GtkObjectClass*>(gtk_type_class(KESP_TYPE_BRUSH));
  GTK_OBJECT_CLASS(klass)->destroy = kesp_brush_generated_destroy;
}

void kesp_brush_generated_init(KespBrushGenerated* brush) {
  brush->radius = 5.0f;
  brush->hardness = 0.0f;
  brush->angle = 0.0f;
  brush->aspect_ratio = 1.0f;
  brush->freeze_count = 0;
}

// Falls smoothly from 1 at the centre to 0 at the rim. The two parabolas meet at f = 0.5, where
// both give 0.5; f = 0.25 gives 0.875 and f = 0.75 gives 0.125.
double falloff(double f) { return f < 0.5 ? 1.0 - 2.0 * f * f : 2.0 * (1.0 - f) * (1.0 - f); }

// The critical message of a failed check, for checks that must close a file
// before returning.
void log_failed_check(int line, const char* expr) {
  g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL, "file %s: line %d (%s): assertion `%s' failed.",
        __FILE__, line, "kesp_brush_generated_load", expr);
}

// The whitespace-separated tokens of a small text file.
std::vector<std::string> read_tokens(FILE* fp, size_t limit) {
  std::string text(limit, '\0');
  text.resize(resource_read(fp, text.data(), limit));
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && g_ascii_isspace(text[i])) i++;
    size_t start = i;
    while (i < text.size() && !g_ascii_isspace(text[i])) i++;
    if (i > start) tokens.emplace_back(text, start, i - start);
  }
  return tokens;
}

// The whole token as a finite number in the "C" locale.
bool parse_number(const std::string& token, double* value) {
  char* end = nullptr;
  *value = g_ascii_strtod(token.c_str(), &end);
  // Requiring the end of the token refuses "12x"; isfinite refuses "nan" and "inf", which
  // g_ascii_strtod accepts.
  return end != token.c_str() && *end == '\0' && isfinite(*value);
}

}  // namespace

GtkType kesp_brush_generated_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespBrushGenerated");
    info.object_size = sizeof(KespBrushGenerated);
    info.class_size = sizeof(KespBrushGeneratedClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_brush_generated_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_brush_generated_init);
    type = gtk_type_unique(KESP_TYPE_BRUSH, &info);
  }
  return type;
}

KespBrush* kesp_brush_generated_new(float radius, float hardness, float angle,
                                    float aspect_ratio) {
  KespBrushGenerated* brush =
      KESP_BRUSH_GENERATED(gtk_type_new(kesp_brush_generated_get_type()));
  KESP_BRUSH(brush)->name = g_strdup("AAAGenerated");
  KESP_BRUSH(brush)->spacing = 20;
  // Stored directly, without the setters' clamps, so the caller must pass values within their
  // ranges; generate divides by the aspect ratio.
  brush->radius = radius;
  brush->hardness = hardness;
  brush->angle = angle;
  brush->aspect_ratio = aspect_ratio;
  kesp_brush_generated_generate(brush);
  return KESP_BRUSH(brush);
}

void kesp_brush_generated_freeze(KespBrushGenerated* brush) {
  kesp_return_if_fail(brush != NULL);
  kesp_return_if_fail(KESP_IS_BRUSH_GENERATED(brush));
  brush->freeze_count++;
}

void kesp_brush_generated_thaw(KespBrushGenerated* brush) {
  kesp_return_if_fail(brush != NULL);
  kesp_return_if_fail(KESP_IS_BRUSH_GENERATED(brush));
  if (brush->freeze_count > 0) brush->freeze_count--;
  // The last thaw rebuilds even if no parameter changed; an inner thaw of nested freezes only
  // counts down.
  if (brush->freeze_count == 0) kesp_brush_generated_generate(brush);
}

void kesp_brush_generated_generate(KespBrushGenerated* brush) {
  kesp_return_if_fail(brush != NULL);
  kesp_return_if_fail(KESP_IS_BRUSH_GENERATED(brush));
  if (brush->freeze_count) return;
  KespBrush* base = KESP_BRUSH(brush);
  if (base->mask) {
    if (stingy_memory_use) temp_buf_unswap(base->mask);
    temp_buf_free(base->mask);
    base->mask = nullptr;
  }

  const double radius = MIN(double(brush->radius), double(kBrushGeneratedMaxRadius));
  const double a = brush->aspect_ratio;
  const double s = sin(brush->angle * G_PI / 180.0);
  const double c = cos(brush->angle * G_PI / 180.0);
  // Half extents of the rotated ellipse's box, never more than the rounded-up radius. Radius 5 at
  // angle 0 with aspect ratio 2 gives ex = 5 and ey = 2.5, so w = 5, h = 3 and the mask is 11 x 7.
  const double R = ceil(radius);
  const double ex = MAX(fabs(c * R - s * R / a), fabs(c * R + s * R / a));
  const double ey = MAX(fabs(s * R + c * R / a), fabs(s * R - c * R / a));
  const int w = int(radius > ex ? ceil(ex) : ceil(radius));
  const int h = int(radius > ey ? ceil(ey) : ceil(radius));
  base->x_axis[0] = c * radius;
  base->x_axis[1] = -s * radius;
  base->y_axis[0] = s * radius / a;
  base->y_axis[1] = c * radius / a;

  const int width = 2 * w + 1;
  base->mask = temp_buf_new(width, 2 * h + 1, 1, 0, 0, nullptr);
  guchar* centre = temp_buf_data(base->mask) + size_t(h) * width + w;

  // Hardness bends the distance: 0.5 gives exponent 2, so a point halfway out counts as 0.25 and
  // keeps 0.875 instead of 0.5. Hardness 1 takes the fixed large exponent, as the division would
  // be by 0.
  const double exponent =
      (1.0 - brush->hardness < 0.000001) ? 1000000.0 : 1.0 / (1.0 - brush->hardness);
  const double r1 = ceil(radius + 1.0);
  // Five entries per pixel of distance: radius 5 gives r1 = 6 and n = 50, beyond the farthest
  // distance looked up.
  const size_t n = size_t(5 * ceil(sqrt(2.0 * r1 * r1) + 1.0));
  std::vector<guchar> table(n, 0);
  auto sample = [&](double d) { return d > radius ? 0.0 : falloff(pow(d / radius, exponent)); };
  double ring[5];
  double sum = 0.0, d = 0.0;
  for (int i = 0; i < 5; i++) {
    d = fabs((i + 0.5) / 5.0 - 0.5);
    ring[i] = sample(d);
    sum += ring[i];
  }
  // A running sum over five neighbouring samples smooths the edge: each step replaces one sample
  // with the next, 0.2 farther out. At k = 4 the ring covers 0.4 to 1.2, centred on 0.8 = 4 / 5.
  // Past the radius it runs on until the sum fades, and later entries stay 0.
  for (size_t k = 0; k < n && (d < radius || sum > 0.00001); k++, d += 0.2) {
    sum -= ring[k % 5];
    ring[k % 5] = sample(d);
    sum += ring[k % 5];
    // Five full samples give 5 * 51 = 255; the lower bound catches a sum that rounding has pushed
    // below 0.
    const double v = nearbyint(sum * 51.0);
    table[k] = guchar(v > 0.0 ? MIN(v, 255.0) : 0.0);
  }

  const double limit = radius + 1.0;
  // Only half the rows are computed: (x, y) and (-x, -y) lie equally far from the centre and get
  // the same value.
  for (int y = 0; y <= h; y++) {
    for (int x = -w; x <= w; x++) {
      // Turns the pixel into the ellipse's own axes and stretches the short one by a, so that a
      // plain distance works: at angle 0 with a = 2, the pixel (0, 2) lies at distance 4.
      const double tx = c * x - s * y;
      const double ty = (c * y + s * x) * a;
      const double dist = sqrt(tx * tx + ty * ty);
      guchar value = 0;
      if (dist < limit) {
        const size_t index = size_t(nearbyint(dist * 5.0));
        if (index < n) value = table[index];
      }
      centre[ptrdiff_t(y) * width + x] = value;
      centre[-ptrdiff_t(y) * width - x] = value;
    }
  }
  kesp_brush_emit_dirty(base);
}

// The early return skips a needless rebuild when the clamped value is already stored; the other
// setters do likewise.
float kesp_brush_generated_set_radius(KespBrushGenerated* brush, float radius) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_GENERATED(brush), -1.0f);
  radius = CLAMP(radius, 0.0f, 32767.0f);
  if (radius == brush->radius) return radius;
  brush->radius = radius;
  if (!brush->freeze_count) kesp_brush_generated_generate(brush);
  return brush->radius;
}

float kesp_brush_generated_set_hardness(KespBrushGenerated* brush, float hardness) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_GENERATED(brush), -1.0f);
  hardness = CLAMP(hardness, 0.0f, 1.0f);
  if (hardness == brush->hardness) return hardness;
  brush->hardness = hardness;
  if (!brush->freeze_count) kesp_brush_generated_generate(brush);
  return brush->hardness;
}

// 180 is stored as it is and 270 becomes 90, since half a turn leaves the ellipse unchanged.
float kesp_brush_generated_set_angle(KespBrushGenerated* brush, float angle) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_GENERATED(brush), -1.0f);
  if (angle < 0.0f)
    angle = -fmodf(angle, 180.0f);
  else if (angle > 180.0f)
    angle = fmodf(angle, 180.0f);
  if (angle == brush->angle) return angle;
  brush->angle = angle;
  if (!brush->freeze_count) kesp_brush_generated_generate(brush);
  return brush->angle;
}

float kesp_brush_generated_set_aspect_ratio(KespBrushGenerated* brush, float ratio) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_GENERATED(brush), -1.0f);
  // The minimum of 1 keeps generate's divisions by the ratio finite.
  ratio = CLAMP(ratio, 1.0f, 1000.0f);
  if (ratio == brush->aspect_ratio) return ratio;
  brush->aspect_ratio = ratio;
  if (!brush->freeze_count) kesp_brush_generated_generate(brush);
  return brush->aspect_ratio;
}

float kesp_brush_generated_get_radius(KespBrushGenerated* brush) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_GENERATED(brush), -1.0f);
  return brush->radius;
}

float kesp_brush_generated_get_hardness(KespBrushGenerated* brush) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_GENERATED(brush), -1.0f);
  return brush->hardness;
}

float kesp_brush_generated_get_angle(KespBrushGenerated* brush) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_GENERATED(brush), -1.0f);
  return brush->angle;
}

float kesp_brush_generated_get_aspect_ratio(KespBrushGenerated* brush) {
  kesp_return_val_if_fail(KESP_IS_BRUSH_GENERATED(brush), -1.0f);
  return brush->aspect_ratio;
}

KespBrush* kesp_brush_generated_load(const char* filename) {
  kesp_return_val_if_fail(filename != NULL, nullptr);
  FILE* fp = resource_open(filename);
  if (!fp) return nullptr;
  // Eight short tokens; anything beyond the first few kilobytes is not a
  // generated brush.
  const std::vector<std::string> tokens = read_tokens(fp, 4096);
  if (tokens.empty() || tokens[0] != "KESP-VBR") {
    log_failed_check(__LINE__, "strcmp(string, \"KESP-VBR\") == 0");
    fclose(fp);
    return nullptr;
  }
  double version = 0.0;
  if (tokens.size() < 2 || !parse_number(tokens[1], &version) || !(version < 2.0)) {
    log_failed_check(__LINE__, "version < 2.0");
    fclose(fp);
    return nullptr;
  }
  // The tokens are in memory, so the file is closed before the numbers are parsed and later
  // refusals have nothing to clean up.
  fclose(fp);

  double values[5];  // spacing, radius, hardness, aspect ratio, angle
  bool readable = tokens.size() >= 8 && tokens[2].size() <= 255;
  for (int i = 0; readable && i < 5; i++) readable = parse_number(tokens[3 + i], &values[i]);
  if (!readable) {
    g_message(_("Error in KESP generated brush file \"%s\": a value cannot be read."),
              filename);
    return nullptr;
  }

  KespBrushGenerated* brush =
      KESP_BRUSH_GENERATED(gtk_type_new(kesp_brush_generated_get_type()));
  KespBrush* base = KESP_BRUSH(brush);
  base->filename = g_strdup(filename);
  // Frozen across the four setters, so that the thaw builds the mask once.
  kesp_brush_generated_freeze(brush);
  base->name = g_strdup(tokens[2].c_str());
  base->spacing = int(CLAMP(values[0], 0.0, double(kBrushMaxSpacing)));
  // Clamping as a double first keeps the conversion to float in range. The bounds reach just past
  // the setter's, which makes the final clamp: -7 becomes -1 here and 0 there.
  kesp_brush_generated_set_radius(brush, float(CLAMP(values[1], -1.0, 32767.0)));
  kesp_brush_generated_set_hardness(brush, float(CLAMP(values[2], -1.0, 2.0)));
  kesp_brush_generated_set_aspect_ratio(brush, float(CLAMP(values[3], 0.0, 1001.0)));
  kesp_brush_generated_set_angle(brush, float(fmod(values[4], 360.0)));
  kesp_brush_generated_thaw(brush);
  if (stingy_memory_use) temp_buf_swap(base->mask);
  return base;
}
