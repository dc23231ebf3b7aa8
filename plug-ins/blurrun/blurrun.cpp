// blurrun: a gaussian blur as an integer convolution over run-length
// encoded lines, cheap on images with large flat areas.
#include "plug-ins/blurrun/rle_blur.h"
#include "plug-ins/blurwave/blur_front.h"

namespace {

void blurrun_drawable(KespPlugInDrawable* drawable, bool horizontal, bool vertical,
                      double std_dev);

const BlurProgram program = {
    "plug_in_blurrun",
    "Applies a gaussian blur to the drawable, with specified radius of affect.  The standard "
    "deviation of the normal distribution used to modify pixel values is calculated based on the "
    "supplied radius.  Horizontal and vertical blurring can be independently invoked by "
    "specifying only one to run.  The RLE gaussian blurring performs most efficiently on "
    "computer-generated images or images with large areas of constant intensity.  Values for "
    "radii less than 1.0 are invalid as they will generate spurious results.",
    "<Image>/Filters/Blur/Gaussian Blur (RLE)",
    "RLE Gaussian Blur",
    "blurrun",
    blurrun_drawable,
    // The curve has about 2 x radius entries: past twice the longer side
    // every pixel of a line already weighs alike.
    2.0};

void blurrun_drawable(KespPlugInDrawable* drawable, bool horizontal, bool vertical,
                      double std_dev) {
  blur_drawable(drawable, program.title, horizontal, vertical, std_dev,
                [](double sd, int max_length, int bpp) -> std::unique_ptr<BlurLineFilter> {
                  return std::make_unique<RleBlurFilter>(sd, max_length, bpp);
                });
}

void query() { blur_query(program); }
void run(char*, int nparams, PlugInParam* params, int* nreturn_vals, PlugInParam** return_vals) {
  blur_run(program, nparams, params, nreturn_vals, return_vals);
}

}  // namespace

int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
