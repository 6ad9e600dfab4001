/*
 * Takes one snapshot of the matrices and fog and tests boxes against that copy, so a view must be
 * taken again once either changes.
 */
#include "render/cull.h"

#include <cmath>

#include "render/glx.h"
#include "render/matrix.h"

void cull_eye(const float view[16], float eye[3]) {
    // view = [R | t] column-major: eye = -R^T t.
    for (int j = 0; j < 3; j++)
        eye[j] = -(view[j * 4 + 0] * view[12] + view[j * 4 + 1] * view[13] + view[j * 4 + 2] * view[14]);
}

CullView cull_view() {
    CullView view{};
    cull_eye(matrix_view, view.eye);
    matrix_frustum_planes(matrix_projection, matrix_view, view.planes);
    // Without fog the zeroed fog_reach stays 0, which makes cull_beyond_fog keep every box.
    if (glx_fog) {
        view.fog_x = glx_fog_x;
        view.fog_z = glx_fog_z;
        view.fog_reach = glx_fog_distance * (1.0f + GLX_FOG_MARGIN);
    }
    return view;
}

bool cull_beyond_fog(const CullView& view, const float lo[3], const float hi[3]) {
    if (!(view.fog_reach > 0.0f))
        return false;
    // Horizontal distance from the fog centre to the box's nearest point.
    const float dx = std::fmax(std::fmax(lo[0] - view.fog_x, view.fog_x - hi[0]), 0.0f);
    const float dz = std::fmax(std::fmax(lo[2] - view.fog_z, view.fog_z - hi[2]), 0.0f);
    // Squares spare a root: dx 3, dz 4 and reach 5 give 25 > 25, so a touching box is kept.
    return dx * dx + dz * dz > view.fog_reach * view.fog_reach;
}
