#pragma once
// The blast of a grenade whose fuse ran out: the 3 x 3 x 3 blocks around it cleared
// and told to everyone as block action 3, and the players in range that the blast
// can see hurt, their deaths credited to the thrower.

#include "sv_game.h"

// Whether nothing solid of the server's map lies on the face-connected voxel line
// between the blocks of two wire-frame points (the two end blocks are not tested).
bool sv_grenade_line_of_sight(const SvMap* map, PacketVec3 from, PacketVec3 to);
// Health a blast takes at squared distance d2 (wire blocks): 100 within about 4.5
// blocks, falling with the square of the distance, none from SV_GRENADE_RADIUS on.
int sv_grenade_damage(float d2);
// The blast of n: blocks, block action, damage (kill type 3 for the thrower).
void sv_grenade_explode(SvGame* g, const SvGrenade& n, double now);
