// blurwave: a gaussian blur by a recursive filter, whose cost per pixel does
// not grow with the radius.
#include "plug-ins/blurwave/blur_front.h"

namespace {

// Declared ahead of program, which stores its address, while the body further down reads
// program.title in turn.
void blurwave_drawable(KespPlugInDrawable* drawable, bool horizontal, bool vertical,
                       double std_dev);

const BlurProgram program = {
    "plug_in_blurwave",
    "Applies a gaussian blur to the drawable, with specified radius of affect.  The standard "
    "deviation of the normal distribution used to modify pixel values is calculated based on the "
    "supplied radius.  Horizontal and vertical blurring can be independently invoked by "
    "specifying only one to run.  The IIR gaussian blurring works best for large radius values "
    "and for images which are not computer-generated.  Values for radius less than 1.0 are "
    "invalid as they will generate spurious results.",
    "<Image>/Filters/Blur/Gaussian Blur (IIR)",
    "IIR Gaussian Blur",
    "blurwave",
    blurwave_drawable};

void blurwave_drawable(KespPlugInDrawable* drawable, bool horizontal, bool vertical,
                       double std_dev) {
  // blur_drawable gets a maker instead of a finished filter, because the filter's buffers are
  // sized from the longest line and the bytes per pixel, which are passed to the maker along with
  // the deviation.
  blur_drawable(drawable, program.title, horizontal, vertical, std_dev,
                [](double sd, int max_length, int bpp) -> std::unique_ptr<BlurLineFilter> {
                  return std::make_unique<IirBlurFilter>(sd, max_length, bpp);
                });
}

void query() { blur_query(program); }
// The first argument is ignored: program alone tells blur_run which blur is meant.
void run(char*, int nparams, PlugInParam* params, int* nreturn_vals, PlugInParam** return_vals) {
  blur_run(program, nparams, params, nreturn_vals, return_vals);
}

}  // namespace

int main(int argc, char** argv) {
  // info lives on main's stack and must be registered before kesp_plug_in_main takes control; it
  // stays valid because main does not return until that call has.
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
