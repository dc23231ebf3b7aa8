// 3 × 3 matrices of doubles acting on homogeneous 2-D points, and two 2-D
// vector operations.
//
// A Matrix3 is row-major, m[row][column]; a point (x, y) is the column
// vector (x, y, 1). Matrices are plain values owned by the caller and
// passed by address. Every composing operation multiplies from the left, so
// identity, translate, rotate, translate first translates, then rotates,
// then translates again.
#pragma once

using Matrix3 = double[3][3];

struct Vector2D {
  double x, y;
};

void matrix3_identity(Matrix3 m);
void matrix3_duplicate(const Matrix3 src, Matrix3 dst);
// b := a × b; a and b may be the same matrix.
void matrix3_mult(const Matrix3 a, Matrix3 b);
void matrix3_translate(Matrix3 m, double x, double y);
void matrix3_scale(Matrix3 m, double x, double y);
// In image coordinates (y downwards) a positive angle turns clockwise.
void matrix3_rotate(Matrix3 m, double theta);
void matrix3_xshear(Matrix3 m, double amount);
void matrix3_yshear(Matrix3 m, double amount);
double matrix3_determinant(const Matrix3 m);
// Leaves inverse untouched when the determinant is exactly 0; callers that
// must know test the determinant themselves.
void matrix3_invert(const Matrix3 m, Matrix3 inverse);
// Divides by w unless w is exactly 0, when the affine result is returned.
void matrix3_transform_point(const Matrix3 m, double x, double y, double* newx, double* newy);

double vector2d_inner_product(const Vector2D* a, const Vector2D* b);
double vector2d_length(const Vector2D* v);
