#pragma once
// Scene composition: one frame of the active screen, in a fixed order of
// world steps, 3D extras and the 2D overlay, with the GL state each step needs.

// Draws the whole frame; dt is the frame time in seconds. Main thread, once per frame.
void frame_render(float dt);
// The static world and the world-bound objects; called by frame_render only.
void world_render();
