#pragma once
// What a frame's world drawing is culled against: the eye, the clip planes of
// projection x view and the fog circle. Beyond the fog circle everything is drawn in
// the fog colour over the clear colour, so nothing there shows a pixel of its own.

struct CullView {
    float eye[3];
    float planes[6][4];
    float fog_x, fog_z, fog_reach; // fog_reach 0: no fog
};

// The eye of a view matrix (the inverse of its rigid transform).
void cull_eye(const float view[16], float eye[3]);
// The view of the current matrices and spherical fog.
CullView cull_view();
// Whether the axis-aligned box from lo to hi lies wholly beyond the fog circle.
bool cull_beyond_fog(const CullView& view, const float lo[3], const float hi[3]);
