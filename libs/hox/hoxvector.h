// hox116 vectors: 2-D and 3-D vectors with their arithmetic and rotations,
// and the projection between screen positions and 3-D points seen from a
// viewpoint. Results are written in place unless a function returns them; a
// null vector argument is a programming error that ends the program.
#pragma once

#include <glib.h>

extern "C" {

struct HoxVec2 {
  double x, y;
};
struct HoxVec3 {
  double x, y, z;
};

extern const HoxVec2 hox_vector2_zero;
extern const HoxVec2 hox_vector2_unit_x;
extern const HoxVec2 hox_vector2_unit_y;
extern const HoxVec3 hox_vector3_zero;
extern const HoxVec3 hox_vector3_unit_x;
extern const HoxVec3 hox_vector3_unit_y;
extern const HoxVec3 hox_vector3_unit_z;

void hox_vector2_set(HoxVec2* a, double x, double y);
void hox_vector2_add(HoxVec2* c, HoxVec2* a, HoxVec2* b);
void hox_vector2_sub(HoxVec2* c, HoxVec2* a, HoxVec2* b);
void hox_vector2_mul(HoxVec2* a, double k);
void hox_vector2_neg(HoxVec2* a);
double hox_vector2_inner_product(HoxVec2* a, HoxVec2* b);
// (0, 0, a.x b.y - a.y b.x): the cross product of the vectors in the plane z = 0.
HoxVec3 hox_vector2_cross_product(HoxVec2* a, HoxVec2* b);
double hox_vector2_length(HoxVec2* a);
// A zero vector stays zero.
void hox_vector2_normalize(HoxVec2* a);
// Clockwise in a y-up frame: (1, 0) by pi/2 gives (0, -1).
void hox_vector2_rotate(HoxVec2* v, double angle);

void hox_vector3_set(HoxVec3* a, double x, double y, double z);
void hox_vector3_add(HoxVec3* c, HoxVec3* a, HoxVec3* b);
void hox_vector3_sub(HoxVec3* c, HoxVec3* a, HoxVec3* b);
void hox_vector3_mul(HoxVec3* a, double k);
void hox_vector3_neg(HoxVec3* a);
double hox_vector3_inner_product(HoxVec3* a, HoxVec3* b);
HoxVec3 hox_vector3_cross_product(HoxVec3* a, HoxVec3* b);
double hox_vector3_length(HoxVec3* a);
void hox_vector3_normalize(HoxVec3* a);
// Rotates (x, y) by a, then (x, z) by b, then (y, z) by c.
void hox_vector3_rotate(HoxVec3* v, double a, double b, double c);

// The unit square of z = 0 maps to the screen rectangle at (x, y) of
// width x height. (u, v): where the ray from vp through p meets z = 0.
void hox_3d_to_2d(int x, int y, int width, int height, double* u, double* v, HoxVec3* vp,
                  HoxVec3* p);
// Sets p's x and y so that p, at its own z, lies on the ray from vp through
// the screen point (px, py).
void hox_2d_to_3d(int x, int y, int width, int height, int px, int py, HoxVec3* vp, HoxVec3* p);

}  // extern "C"
