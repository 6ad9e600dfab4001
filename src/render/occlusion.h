#pragma once
// The occlusion buffer: a conservative software depth buffer of boxes known to be
// solid, rebuilt every frame, that tells which boxes of the world GL would draw no
// pixel of because nearer solid ground covers them. Main thread only.
//
// Why a "hidden" answer keeps the picture identical to drawing everything:
// - GL covers pixel centres (i + 0.5, j + 0.5) of window coordinates, window
//   x = (ndc_x + 1) * width / 2 and the same for y, after snapping vertices to a
//   sub-pixel grid (1/256 pixel in llvmpipe, 1/16 in coarser drivers). Each pixel is
//   sampled here at its centre and at three points 1/8 pixel around it, 120 degrees
//   apart, and counts as covered only when all four lie inside the union of the added
//   faces: any straight edge passing within 1/16 pixel of the centre leaves one of them
//   out, while two faces sharing an edge still cover the pixels along it together.
// - Depth is view depth w (clip w). 1/w is affine in window coordinates over a flat
//   face, so each face's farthest w over a cell of 4 x 4 pixels is found at the
//   cell's corners (and never beyond the face's farthest corner, plus how far w
//   climbs within 1/4 pixel); a cell keeps the farthest w of the faces that covered
//   any of its samples. A tested box's nearest w is the least of its corners' w, since
//   w is linear in world space. It is hidden only if that lies behind its cells' w by
//   1e-4 relative plus 8 steps of a 24-bit depth buffer (from the near and far planes
//   read out of the matrix); with fewer depth bits than 24 it must not be used.
// - A tested box's pixels are those whose centres lie in its projected bounding
//   rectangle grown by 1/4 pixel; off-screen pixels are never drawn and do not
//   count, but a box wholly off screen is not hidden.
// - Added faces are clipped against the near plane, like GL clips them; a tested box
//   with a corner on or before the near plane is never hidden, nor one with a
//   non-finite coordinate. Boxes with non-finite coordinates are not added.
// - When the eye lies within reach of the near plane's corners of an added box, rays
//   may start inside solid ground and pass it undrawn: nothing is hidden that frame.

// Starts a frame's buffer: clip = view_projection * (x, y, z, 1), column-major as GL
// uses it, viewport (0, 0, width, height) in pixels. Until occlusion_finish is called
// after it, occlusion_hidden answers false.
void occlusion_begin(const float view_projection[16], int width, int height);
// Adds the box [x0, x1] x [y0, y1] x [z0, z1] of world space. The caller guarantees
// that it is solid: whatever GL draws along any ray through it is at least as near as
// the box's surface (a column of voxels solid from the bottom up to a height, drawn
// this frame). In any order: they are drawn nearest first at occlusion_finish.
void occlusion_add_box(float x0, float y0, float z0, float x1, float y1, float z1);
// Draws the boxes added; occlusion_hidden answers from here until the next begin or off.
void occlusion_finish();
// True only if GL could draw no pixel of anything inside the box, given the boxes
// added: every pixel it could cover is covered by added boxes strictly nearer there.
bool occlusion_hidden(float x0, float y0, float z0, float x1, float y1, float z1);
// Turns the buffer off: occlusion_hidden answers false until the next begin and finish.
void occlusion_off();

// What the last frame did, for benchmarks and probes.
struct OcclusionStats {
    int boxes, faces, rows, tests, hidden; // rows: pixel rows of faces drawn
};
OcclusionStats occlusion_stats();
