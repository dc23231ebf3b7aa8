// 2-D and 3-D vectors and the viewpoint projection.
#include "libs/hox/hoxvector.h"

#include <math.h>

#include "libs/hox/hox_check.h"

namespace {

constexpr const char* kModule = "hoxvector";

// The plane rotation the 2-D and 3-D rotations share.
void rotate_plane(double* p, double* q, double angle) {
  const double c = cos(angle), s = sin(angle);
  // Both results are computed before either is stored, because each needs the old p and q. At
  // pi/2, c is about 0 and s is 1, so (0, 1) becomes (1, 0).
  const double np = c * *p + s * *q;
  const double nq = c * *q - s * *p;
  *p = np;
  *q = nq;
}

}  // namespace

extern "C" {

// The extern declarations in the header give these constants external linkage; a namespace-scope
// const has internal linkage without one.
const HoxVec2 hox_vector2_zero = {0.0, 0.0};
const HoxVec2 hox_vector2_unit_x = {1.0, 0.0};
const HoxVec2 hox_vector2_unit_y = {0.0, 1.0};
const HoxVec3 hox_vector3_zero = {0.0, 0.0, 0.0};
const HoxVec3 hox_vector3_unit_x = {1.0, 0.0, 0.0};
const HoxVec3 hox_vector3_unit_y = {0.0, 1.0, 0.0};
const HoxVec3 hox_vector3_unit_z = {0.0, 0.0, 1.0};

void hox_vector2_set(HoxVec2* a, double x, double y) {
  HOX_CHECK(kModule, a!=NULL);
  a->x = x;
  a->y = y;
}

void hox_vector2_add(HoxVec2* c, HoxVec2* a, HoxVec2* b) {
  HOX_CHECK(kModule, a!=NULL);
  HOX_CHECK(kModule, b!=NULL);
  HOX_CHECK(kModule, c!=NULL);
  // c may be the same vector as a or b: each component is read before it is written and no later
  // line needs the old value.
  c->x = a->x + b->x;
  c->y = a->y + b->y;
}

void hox_vector2_sub(HoxVec2* c, HoxVec2* a, HoxVec2* b) {
  HOX_CHECK(kModule, a!=NULL);
  HOX_CHECK(kModule, b!=NULL);
  HOX_CHECK(kModule, c!=NULL);
  c->x = a->x - b->x;
  c->y = a->y - b->y;
}

void hox_vector2_mul(HoxVec2* a, double k) {
  HOX_CHECK(kModule, a!=NULL);
  a->x *= k;
  a->y *= k;
}

void hox_vector2_neg(HoxVec2* a) {
  HOX_CHECK(kModule, a!=NULL);
  a->x = -a->x;
  a->y = -a->y;
}

double hox_vector2_inner_product(HoxVec2* a, HoxVec2* b) {
  HOX_CHECK(kModule, a!=NULL);
  HOX_CHECK(kModule, b!=NULL);
  return a->x * b->x + a->y * b->y;
}

HoxVec3 hox_vector2_cross_product(HoxVec2* a, HoxVec2* b) {
  HOX_CHECK(kModule, a!=NULL);
  HOX_CHECK(kModule, b!=NULL);
  HoxVec3 r = {0.0, 0.0, a->x * b->y - a->y * b->x};
  return r;
}

double hox_vector2_length(HoxVec2* a) {
  HOX_CHECK(kModule, a!=NULL);
  return sqrt(a->x * a->x + a->y * a->y);
}

void hox_vector2_normalize(HoxVec2* a) {
  HOX_CHECK(kModule, a!=NULL);
  const double len = hox_vector2_length(a);
  // The test keeps a zero vector from being divided by zero. (3, 4) has length 5 and becomes (0.6,
  // 0.8).
  if (len != 0.0) hox_vector2_mul(a, 1.0 / len);
}

void hox_vector2_rotate(HoxVec2* v, double angle) {
  HOX_CHECK(kModule, v!=NULL);
  rotate_plane(&v->x, &v->y, angle);
}

void hox_vector3_set(HoxVec3* a, double x, double y, double z) {
  HOX_CHECK(kModule, a!=NULL);
  a->x = x;
  a->y = y;
  a->z = z;
}

void hox_vector3_add(HoxVec3* c, HoxVec3* a, HoxVec3* b) {
  HOX_CHECK(kModule, a!=NULL);
  HOX_CHECK(kModule, b!=NULL);
  HOX_CHECK(kModule, c!=NULL);
  c->x = a->x + b->x;
  c->y = a->y + b->y;
  c->z = a->z + b->z;
}

void hox_vector3_sub(HoxVec3* c, HoxVec3* a, HoxVec3* b) {
  HOX_CHECK(kModule, a!=NULL);
  HOX_CHECK(kModule, b!=NULL);
  HOX_CHECK(kModule, c!=NULL);
  c->x = a->x - b->x;
  c->y = a->y - b->y;
  c->z = a->z - b->z;
}

void hox_vector3_mul(HoxVec3* a, double k) {
  HOX_CHECK(kModule, a!=NULL);
  a->x *= k;
  a->y *= k;
  a->z *= k;
}

void hox_vector3_neg(HoxVec3* a) {
  HOX_CHECK(kModule, a!=NULL);
  a->x = -a->x;
  a->y = -a->y;
  a->z = -a->z;
}

double hox_vector3_inner_product(HoxVec3* a, HoxVec3* b) {
  HOX_CHECK(kModule, a!=NULL);
  HOX_CHECK(kModule, b!=NULL);
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

HoxVec3 hox_vector3_cross_product(HoxVec3* a, HoxVec3* b) {
  HOX_CHECK(kModule, a!=NULL);
  HOX_CHECK(kModule, b!=NULL);
  // Unit x crossed with unit y gives unit z: only a.x * b.y is non-zero.
  HoxVec3 r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  return r;
}

double hox_vector3_length(HoxVec3* a) {
  HOX_CHECK(kModule, a!=NULL);
  return sqrt(a->x * a->x + a->y * a->y + a->z * a->z);
}

void hox_vector3_normalize(HoxVec3* a) {
  HOX_CHECK(kModule, a!=NULL);
  const double len = hox_vector3_length(a);
  if (len != 0.0) hox_vector3_mul(a, 1.0 / len);
}

void hox_vector3_rotate(HoxVec3* v, double a, double b, double c) {
  HOX_CHECK(kModule, v!=NULL);
  // Each rotation works on the result of the one before, so the order matters. (1, 0, 0) with a =
  // pi/2, b = 0, c = pi/2 goes to (0, -1, 0) and then to (0, 0, 1).
  double x = v->x, y = v->y, z = v->z;
  rotate_plane(&x, &y, a);
  rotate_plane(&x, &z, b);
  rotate_plane(&y, &z, c);
  hox_vector3_set(v, x, y, z);
}

void hox_3d_to_2d(int x, int y, int width, int height, double* u, double* v, HoxVec3* vp,
                  HoxVec3* p) {
  HOX_CHECK(kModule, vp!=NULL);
  HOX_CHECK(kModule, p!=NULL);
  HoxVec3 d;
  hox_vector3_sub(&d, p, vp);
  hox_vector3_normalize(&d);
  // The ray runs parallel to z = 0, or p equals vp and the direction stayed zero. There is no
  // single meeting point, so p's own x and y are mapped without perspective.
  if (d.z == 0.0) {
    *u = double(width) * p->x + x;
    *v = double(height) * p->y + y;
    return;
  }
  // Solves vp.z + t * d.z = 0. From vp (0.5, 0.5, -1) through p (0.5, 1, 1) the ray crosses z = 0
  // a quarter of the way up in y per unit of depth, at y = 0.75; a height of 100 at y = 0 gives v
  // = 75.
  const double t = -vp->z / d.z;
  *u = double(width) * (vp->x + t * d.x) + x;
  *v = double(height) * (vp->y + t * d.y) + y;
}

void hox_2d_to_3d(int x, int y, int width, int height, int px, int py, HoxVec3* vp, HoxVec3* p) {
  HOX_CHECK(kModule, vp!=NULL);
  HOX_CHECK(kModule, p!=NULL);
  const double sx = double(px - x) / width, sy = double(py - y) / height;
  // For a p in the plane z = 0, t is -1 and p lands on the screen point itself. Zero means that
  // the viewpoint lies in the plane or p is at its depth; the screen fractions are then used as
  // they are.
  const double t = vp->z == 0.0 ? 0.0 : (p->z - vp->z) / vp->z;
  if (t == 0.0) {
    p->x = sx;
    p->y = sy;
  } else {
    // Reverses hox_3d_to_2d: with vp.y = 0.5, vp.z = -1, p.z = 1 and sy = 0.75, t is -2 and p.y is
    // 0.5 + (0.5 - 0.75) * -2 = 1.
    p->x = vp->x + (vp->x - sx) * t;
    p->y = vp->y + (vp->y - sy) * t;
  }
}

}  // extern "C"
