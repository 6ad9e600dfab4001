#pragma once
// Drawing of the falling block groups (world/map_physics.h): each frame every group
// moves, turns and is drawn from its mesh, built in its first frame; a group that
// comes to rest bursts into debris and frees its slot.

// Once per frame from the world render, with the view matrix set and the model
// matrix current. Needs the GL context.
void map_collapsing_render(float dt);
// Frees every falling group with its mesh (a fresh map_falling_groups). Main thread.
void map_collapsing_reset();
