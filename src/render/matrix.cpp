/*
 * Does 4 x 4 matrix arithmetic on the CPU and hands the results to fixed-function OpenGL. A caller
 * selects a matrix, usually resets it, then chains transforms that multiply on the right in place,
 * so the transform written last reaches a vertex first; matrix_multiply works from the left
 * instead. GL sees nothing of this until matrix_upload or matrix_upload_p is called. The selector,
 * the three matrices and the stack are plain globals without locking, so their users must not run
 * concurrently. The plane and box tests work on their arguments alone.
 */
#include "render/matrix.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

float matrix_model[16];
float matrix_view[16];
float matrix_projection[16];
float* matrix_current = matrix_view;

// One stack for every matrix: a pop writes into whichever matrix is current.
static float matrix_stack[MATRIX_STACK_DEPTH][16];
// Counts the saved matrices and is also the next free slot, so it stays within 0 ...
// MATRIX_STACK_DEPTH.
static int matrix_stack_index;

// pi / 180 and 180 / pi as the single-precision constants the angles use.
static constexpr float MATRIX_DEG_TO_RAD = 0.017453294f;
static constexpr double MATRIX_RAD_TO_DEG = 57.29577791868204;

// Keeps the pointer, not a copy: later operations write into the caller's 16 floats, which must
// stay alive while selected.
void matrix_select(float* matrix) { matrix_current = matrix; }

void matrix_identity() {
    memset(matrix_current, 0, sizeof(float) * 16);
    matrix_current[0] = matrix_current[5] = matrix_current[10] = matrix_current[15] = 1.0F;
}

// memmove, so the source may overlap the current matrix.
void matrix_load(const float* matrix) { memmove(matrix_current, matrix, sizeof(float) * 16); }

void matrix_product(const float* a, const float* b, float* out) {
    // Collected apart from out: matrix_multiply passes the current matrix as both b and out, and
    // writing a column's first row in place would spoil the input of its other rows.
    float result[16];
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float sum = 0.0F;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[col * 4 + k];
            result[col * 4 + row] = sum;
        }
    memcpy(out, result, sizeof(result));
}

void matrix_frustum_planes(const float* p, const float* v, float planes[6][4]) {
    float m[16];
    matrix_product(p, v, m);
    // Row 3 plus or minus rows 0, 1, 2: left, right, bottom, top, near, far.
    for (int i = 0; i < 6; i++) {
        // Plane pairs share an axis: i = 3 gives axis 1 with a minus sign, row 3 - row 1, which is
        // the top plane y <= w.
        const int axis = i / 2;
        const float sign = (i & 1) ? -1.0F : 1.0F;
        float len2 = 0.0F;
        for (int c = 0; c < 4; c++) {
            planes[i][c] = m[c * 4 + 3] + sign * m[c * 4 + axis];
            if (c < 3)
                len2 += planes[i][c] * planes[i][c];
        }
        // The length covers the normal only, yet d is divided by it as well; that makes a plane's
        // value a distance.
        const float len = std::sqrt(len2);
        // A plane without a usable normal becomes (0, 0, 0, 1), whose value is 1 everywhere, so it
        // culls nothing.
        for (int c = 0; c < 4; c++)
            planes[i][c] = len > 0.0F ? planes[i][c] / len : (c == 3 ? 1.0F : 0.0F);
    }
}

bool matrix_cube_outside(const float planes[6][4], float x, float y, float z, float h) {
    const float lo[3] = {x - h, y - h, z - h}, hi[3] = {x + h, y + h, z + h};
    return matrix_box_outside(planes, lo, hi);
}

bool matrix_box_outside(const float planes[6][4], const float lo[3], const float hi[3]) {
    // A thousandth of a unit past the plane: rounding never culls a visible box.
    constexpr float MARGIN = 1e-3F;
    for (int i = 0; i < 6; i++) {
        const float* q = planes[i];
        // The box corner furthest along the plane's normal.
        float d = q[3];
        // If even this corner is outside, the whole box is. With the plane (-1, 0, 0, 5) and x
        // from 6 to 8, lo is taken: 5 - 6 = -1, outside.
        for (int a = 0; a < 3; a++)
            d += q[a] * (q[a] >= 0.0F ? hi[a] : lo[a]);
        if (d < -MARGIN)
            return true;
    }
    // Not proof of visibility: a box beyond a corner of the frustum can straddle the planes
    // without being wholly outside any single one.
    return false;
}

void matrix_multiply(const float* a) { matrix_product(a, matrix_current, matrix_current); }

void matrix_translate(float x, float y, float z) {
    float* m = matrix_current;
    // Only column 3 is written and each row reads just its own old value, so no temporary is
    // needed.
    for (int row = 0; row < 4; row++)
        m[12 + row] = x * m[row] + y * m[4 + row] + z * m[8 + row] + m[12 + row];
}

// Columns 0-2 of M := M * columns of R (column 3 unchanged).
static void matrix_apply3(const float r[9]) {
    float* m = matrix_current;
    // Each new column mixes all three old ones, so none may be overwritten before the last is
    // computed.
    float result[12];
    for (int col = 0; col < 3; col++)
        for (int row = 0; row < 4; row++)
            result[col * 4 + row] = m[row] * r[col * 3 + 0] + m[4 + row] * r[col * 3 + 1] + m[8 + row] * r[col * 3 + 2];
    memcpy(m, result, sizeof(result));
}

void matrix_rotate(float angle, float x, float y, float z) {
    float len = sqrtf(x * x + y * y + z * z);
    if (len == 0.0F)
        return;
    // The formula below is a rotation only for a unit axis; another length would distort M.
    if (len != 1.0F) {
        x /= len;
        y /= len;
        z /= len;
    }
    float a = angle * MATRIX_DEG_TO_RAD;
    float c = cosf(a), s = sinf(a), ic = 1.0F - c;
    // Stored column by column. For 90 degrees about Z, c = 0 and s = 1, so column 0 is (0, 1, 0)
    // and +X turns to +Y.
    const float r[9] = {
        x * x * ic + c,     x * y * ic + z * s, x * z * ic - y * s, // column 0
        x * y * ic - z * s, y * y * ic + c,     y * z * ic + x * s, // column 1
        x * z * ic + y * s, y * z * ic - x * s, z * z * ic + c,     // column 2
    };
    matrix_apply3(r);
}

void matrix_scale(float s) { matrix_scale3(s, s, s); }

void matrix_scale3(float x, float y, float z) {
    float* m = matrix_current;
    for (int row = 0; row < 4; row++) {
        m[row] *= x;
        m[4 + row] *= y;
        m[8 + row] *= z;
    }
}

void matrix_point_at(float dx, float dy, float dz) {
    float len = sqrtf(dx * dx + dy * dy + dz * dz);
    if (len != 0.0F) {
        dx /= len;
        dy /= len;
        dz /= len;
    }
    // Yaw about +Y, through degrees and back: the same rounding as matrix_rotate's angles.
    float theta = static_cast<float>(-atan2(dz, dx) * MATRIX_RAD_TO_DEG) * MATRIX_DEG_TO_RAD;
    float c = cosf(theta), s = sinf(theta);
    float* m = matrix_current;
    for (int row = 0; row < 4; row++) {
        // Both old columns are saved because each result needs both. For the direction (0, 0, 1)
        // theta is -90 degrees, so column 0 becomes the old column 2 and local +X points along +Z.
        float c0 = m[row], c2 = m[8 + row];
        m[row] = c * c0 - s * c2;
        m[8 + row] = s * c0 + c * c2;
    }
    // Pitch about the already yawed Z axis. With a unit direction dy is the sine of the pitch, and
    // atan2 with the matching cosine recovers the angle: dy = 0.5 gives 30 degrees.
    if (dy != 0.0F)
        matrix_rotate(static_cast<float>(atan2(dy, sqrt(1.0 - dy * dy)) * MATRIX_RAD_TO_DEG), 0.0F, 0.0F, 1.0F);
}

void matrix_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane) {
    // The offsets are in clip units, so the translation goes before the scale. For 0 ... 800, tx
    // is -1 and the scale 0.0025, which sends 800 to 1. Opposite bounds must differ, or these
    // divisions are by zero.
    float tx = -(right + left) / (right - left);
    float ty = -(top + bottom) / (top - bottom);
    float tz = -(far_plane + near_plane) / (far_plane - near_plane);
    float* m = matrix_current;
    for (int row = 0; row < 4; row++)
        m[12 + row] = tx * m[row] + ty * m[4 + row] + tz * m[8 + row] + m[12 + row];
    matrix_scale3(2.0F / (right - left), 2.0F / (top - bottom), -2.0F / (far_plane - near_plane));
}

void matrix_perspective(float fovy, float aspect, float near_plane, float far_plane) {
    // Half the field of view: pi / 360 in single precision.
    float f = 1.0F / tanf(fovy * 0.008726647F);
    // With near 1 and far 3, k = -2 and l = -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 =
    // 1. The planes must differ.
    float k = (far_plane + near_plane) / (near_plane - far_plane);
    float l = 2.0F * near_plane * far_plane / (near_plane - far_plane);
    float* m = matrix_current;
    for (int row = 0; row < 4; row++) {
        m[row] *= f / aspect;
        m[4 + row] *= f;
        // Saved because column 3 still needs the old column 2 after it is replaced.
        float c2 = m[8 + row];
        m[8 + row] = k * c2 - m[12 + row];
        m[12 + row] = l * c2;
    }
}

static void matrix_normalize3(double v[3]) {
    double len = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len != 0.0)
        for (int i = 0; i < 3; i++)
            v[i] /= len;
}

static void matrix_cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void matrix_look_at(double eye_x, double eye_y, double eye_z, double center_x, double center_y, double center_z,
                    double up_x, double up_y, double up_z) {
    double f[3] = {center_x - eye_x, center_y - eye_y, center_z - eye_z};
    double up[3] = {up_x, up_y, up_z};
    matrix_normalize3(f);
    matrix_normalize3(up);
    double s[3], u[3];
    matrix_cross(f, up, s);
    // f x up has the sine of their angle as its length, so it needs scaling; u does not, being the
    // product of two perpendicular unit vectors. An up parallel to the view leaves s and u zero
    // and flattens the rotation.
    matrix_normalize3(s);
    matrix_cross(s, f, u);
    // R has the rows s, u, -f.
    const float r[9] = {
        static_cast<float>(s[0]), static_cast<float>(u[0]), static_cast<float>(-f[0]), // column 0
        static_cast<float>(s[1]), static_cast<float>(u[1]), static_cast<float>(-f[1]), // column 1
        static_cast<float>(s[2]), static_cast<float>(u[2]), static_cast<float>(-f[2]), // column 2
    };
    matrix_apply3(r);
    // Applied to a point before the rotation: the eye moves to the origin first, then the axes
    // turn.
    matrix_translate(static_cast<float>(-eye_x), static_cast<float>(-eye_y), static_cast<float>(-eye_z));
}

void matrix_vector(float* v) {
    const float* m = matrix_current;
    // Separate from v, since every row reads all four inputs.
    float out[4];
    for (int row = 0; row < 4; row++)
        out[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    float inv = 1.0F / out[3];
    v[0] = out[0] * inv;
    v[1] = out[1] * inv;
    v[2] = out[2] * inv;
    v[3] = out[3];
}

void matrix_push() {
    // A refused push saves nothing, so its matching pop would restore an older matrix; nesting
    // must stay within the depth.
    if (matrix_stack_index > MATRIX_STACK_DEPTH - 1) {
        printf("Matrix stack overflow!\n");
        return;
    }
    memcpy(matrix_stack[matrix_stack_index++], matrix_current, sizeof(float) * 16);
}

void matrix_pop() {
    if (matrix_stack_index < 1) {
        printf("Matrix stack underflow!\n");
        return;
    }
    memcpy(matrix_current, matrix_stack[--matrix_stack_index], sizeof(float) * 16);
}

int matrix_stack_size() { return matrix_stack_index; }

void matrix_upload() {
    glMatrixMode(GL_MODELVIEW);
    // Reads matrix_view and matrix_model whatever is selected. glMultMatrixf multiplies on the
    // right, so the model transform reaches vertices first.
    glLoadMatrixf(matrix_view);
    glMultMatrixf(matrix_model);
}

void matrix_upload_p() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(matrix_projection);
}

void matrix_screen(float width, float height) {
    matrix_select(matrix_projection);
    // matrix_ortho multiplies into what is there, so the old projection must be cleared first.
    // None of the three matrices is saved here; a caller that needs them afterwards has to set
    // them again.
    matrix_identity();
    matrix_ortho(0.0f, width, 0.0f, height, -1.0f, 1.0f);
    matrix_upload_p();
    matrix_select(matrix_view);
    matrix_identity();
    matrix_select(matrix_model);
    matrix_identity();
    matrix_upload();
}
