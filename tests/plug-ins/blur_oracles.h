// vips and ImageMagick as oracles for the two gaussian blurs: the same
// picture blurred by both programs at sigma = (r + 1) / 3.3290, compared in
// the interior (the edge models differ). The blurs truncate where the
// oracles round: half a level below on average per pass, so about one level
// after both passes. One pass alone is compared with ImageMagick's
// one-dimensional gaussian kernel.
#pragma once

#include <cmath>
#include <functional>
#include <memory>

#include "plug-ins/blurwave/core/blur_core.h"
#include "tests/plug-ins/plug_in_support.h"
#include "tests/support/kesp_test.h"

namespace blur_oracles {

using Maker = std::function<std::unique_ptr<BlurLineFilter>(double, int, int)>;

// max_abs is the largest distance of a single channel sample, while mean keeps the sign, so a
// steady bias from truncation shows as a negative value. Both stay 0 when nothing was compared.
struct Difference {
  int max_abs = 0;
  double mean = 0;  // ours minus theirs
};

// Leaves out border pixels on all four sides. The loops run over the size and channels of ours and
// index theirs with them, so theirs must be at least as large. For 160x120 and a border of 6,
// 148x108 pixels are compared.
inline Difference compare_interior(const plugtest::Picture& ours, const plugtest::Picture& theirs,
                                   int border) {
  Difference d;
  long sum = 0, count = 0;
  for (int y = border; y < ours.height - border; y++)
    for (int x = border; x < ours.width - border; x++)
      for (int c = 0; c < ours.bpp; c++) {
        const int diff = int(ours.at(x, y, c)) - int(theirs.at(x, y, c));
        d.max_abs = std::max(d.max_abs, std::abs(diff));
        sum += diff;
        count++;
      }
  // An empty interior gives a mean of 0, which fails the negative upper limits below instead of
  // passing as a perfect match.
  d.mean = count ? double(sum) / double(count) : 0;
  return d;
}

// magick_max bounds the difference to ImageMagick's two-pass blur.
inline void expect_close_to_oracles(double radius, const Maker& make, int magick_max = 2) {
  const int max_diff = 2;
  TempDir dir;
  const int w = 160, h = 120;
  for (int bpp : {1, 3}) {
    SCOPED_TRACE(bpp == 1 ? "gray" : "rgb");
    plugtest::Picture in = plugtest::photo(w, h, bpp);
    const std::string ext = bpp == 1 ? ".pgm" : ".ppm";
    const std::string src = dir.file("in" + ext);
    ASSERT_TRUE(plugtest::write_pnm(src, in));
    plugtest::Picture ours = in;
    // One filter serves rows and columns, so it is sized for the longer of the two, 160.
    auto filter = make(blur_std_dev(radius), std::max(w, h), bpp);
    blur_buffer(in.pixels.data(), ours.pixels.data(), w, h, bpp, false, true, true, *filter);

    const double sigma = (radius + 1.0) / 3.3290;
    char sigma_text[32];
    // Writes a decimal point in every locale, as the tools' arguments need: radius 5 gives
    // 1.802343.
    g_ascii_formatd(sigma_text, sizeof sigma_text, "%.6f", sigma);
    const std::string vips_out = dir.file("vips.pfm"), magick_out = dir.file("magick" + ext);
    std::string log;
    ASSERT_EQ(plugtest::run_tool({"vips", "gaussblur", src, vips_out, sigma_text, "--precision",
                                  "float", "--min-ampl", "0.0039"},
                                 &log),
              0)
        << log;
    ASSERT_EQ(plugtest::run_tool({"convert", src, "-virtual-pixel", "edge", "-blur",
                                  std::string("0x") + sigma_text, magick_out},
                                 &log),
              0)
        << log;
    // Three sigma, cut to an integer, plus one: radius 5 gives 6 and radius 20 gives 19.
    const int border = int(3 * sigma) + 1;
    for (const std::string& path : {vips_out, magick_out}) {
      SCOPED_TRACE(path);
      plugtest::Picture theirs =
          path == vips_out ? plugtest::read_pfm_rounded(path) : plugtest::read_pnm(path);
      // Checked before the comparison, which indexes theirs by our width. A failure here ends this
      // function, so the remaining oracles and channel counts are not tried for this radius.
      ASSERT_EQ(theirs.width, w);
      ASSERT_EQ(theirs.bpp, bpp);
      Difference d = compare_interior(ours, theirs, border);
      EXPECT_LE(d.max_abs, path == vips_out ? max_diff : magick_max);
      // The mean is bounded on both sides: a blur that rounded as the oracles do would come out
      // near 0 and fail, even with max_abs within its limit.
      EXPECT_GT(d.mean, -1.2);
      EXPECT_LT(d.mean, -0.6);
      printf("radius %g %s %s: max %d mean %+.3f\n", radius, bpp == 1 ? "gray" : "rgb",
             path.substr(path.rfind('/') + 1).c_str(), d.max_abs, d.mean);
    }

    // One pass: rows only.
    plugtest::Picture rows = in;
    auto row_filter = make(blur_std_dev(radius), std::max(w, h), bpp);
    // Starts again from the unblurred input, with the vertical pass off.
    blur_buffer(in.pixels.data(), rows.pixels.data(), w, h, bpp, false, true, false, *row_filter);
    const std::string rows_out = dir.file("rows" + ext);
    // The Blur kernel is a single row unless an angle is given, so it matches a pass over rows
    // only.
    ASSERT_EQ(plugtest::run_tool({"convert", src, "-virtual-pixel", "edge", "-morphology",
                                  "Convolve", std::string("Blur:0x") + sigma_text, rows_out},
                                 &log),
              0)
        << log;
    plugtest::Picture theirs = plugtest::read_pnm(rows_out);
    ASSERT_EQ(theirs.width, w);
    Difference d = compare_interior(rows, theirs, border);
    EXPECT_LE(d.max_abs, max_diff);
    // One truncation instead of two, so the window lies around -0.5.
    EXPECT_GT(d.mean, -0.7);
    EXPECT_LT(d.mean, -0.3);
    printf("radius %g %s rows only: max %d mean %+.3f\n", radius, bpp == 1 ? "gray" : "rgb",
           d.max_abs, d.mean);
  }
}

}  // namespace blur_oracles
