#pragma once
// The CPU-side matrix stack: the model, view and projection matrices, the
// selector that every operation acts on, and one shared push/pop stack of 8.
// Matrices are 16 floats in OpenGL column-major order (index = column * 4 + row).

constexpr int MATRIX_STACK_DEPTH = 8;

// All zero until first set; the module has no start-up routine.
extern float matrix_model[16];
extern float matrix_view[16];
extern float matrix_projection[16];
// The matrix all operations act on (M below); starts at matrix_view.
extern float* matrix_current;

void matrix_select(float* matrix);
// M := identity.
void matrix_identity();
// M := the 16 given floats.
void matrix_load(const float* matrix);
// out := a * b (b applies first); out may be a or b.
void matrix_product(const float* a, const float* b, float* out);
// M := A * M (pre-multiplication: A applies after M).
void matrix_multiply(const float* a);
// M := M * T(x, y, z).
void matrix_translate(float x, float y, float z);
// M := M * R(angle in degrees, axis); a zero axis changes nothing.
void matrix_rotate(float angle, float x, float y, float z);
// M := M * S(s, s, s).
void matrix_scale(float s);
// M := M * S(x, y, z).
void matrix_scale3(float x, float y, float z);
// Rotates M so that its local +X axis points along the direction.
void matrix_point_at(float dx, float dy, float dz);
// M := M * orthographic projection.
void matrix_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane);
// M := M * perspective projection; fovy is the vertical field of view in degrees.
void matrix_perspective(float fovy, float aspect, float near_plane, float far_plane);
// M := M * look-at transform from eye towards centre; computed in double precision.
void matrix_look_at(double eye_x, double eye_y, double eye_z, double center_x, double center_y, double center_z,
                    double up_x, double up_y, double up_z);
// v := M * v with the perspective divide on x, y, z; w keeps the value before
// the divide. The transformed w must not be 0.
void matrix_vector(float* v);
// The six clip planes (a, b, c, d; a point is inside when a x + b y + c z + d >= 0)
// of the transform p * v, normalised so that a plane's value is a distance.
void matrix_frustum_planes(const float* p, const float* v, float planes[6][4]);
// Whether the axis-aligned cube of half edge h around (x, y, z) lies wholly
// outside one of the planes, by more than a rounding margin: such a cube is clipped away.
bool matrix_cube_outside(const float planes[6][4], float x, float y, float z, float h);
// The same for the axis-aligned box from lo to hi.
bool matrix_box_outside(const float planes[6][4], const float lo[3], const float hi[3]);
// Saves a copy of M; a ninth outstanding push prints "Matrix stack overflow!".
void matrix_push();
// Restores M from the stack; on an empty stack prints "Matrix stack underflow!".
void matrix_pop();
// Number of matrices currently on the stack (0 ... MATRIX_STACK_DEPTH).
int matrix_stack_size();
// GL model-view := view * model. Needs the GL context.
void matrix_upload();
// GL projection := matrix_projection. Needs the GL context.
void matrix_upload_p();
// Pixel space for 2D drawing over a width x height window, origin bottom left:
// projection := ortho, view and model := identity, both uploaded; the model
// matrix is left current. Needs the GL context.
void matrix_screen(float width, float height);
