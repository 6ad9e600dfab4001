#pragma once
// Scene composition: one frame of the active screen, in a fixed order of
// world steps, 3D extras and the 2D overlay, with the GL state each step needs.

struct Player;

// Draws the whole frame; dt is the frame time in seconds. Main thread, once per frame.
void frame_render(float dt);
// The static world and the world-bound objects; called by frame_render only.
void world_render();
// While the primary button is down in first person: a block built where the view
// aims (in reach, at most every 0.5 s), or, with the grenade's pin out for more
// than 3 s, the grenade going off in the hand (grenade_held).
void scene_primary_actions(Player& p);
