#pragma once
// Server-side players that play: they move with the game's movement step, plan paths
// over the changing world, dig and bridge when the way is shut, fight with a human's
// reaction, turn rate and aim (--bot-skill 0 ... 3), play the mode (intel runs and
// defence, territory posts), fill the smaller team and give way to joining humans.
// Deterministic for a seed and a sequence of tick times.

#include "sv_game.h"

constexpr double SV_BOT_STEP = 1.0 / 60; // seconds of one bot step
constexpr int SV_BOT_SKILLS = 4;

// How well a skill level plays.
struct SvBotSkill {
    float reaction;  // seconds from first sight to the first shot
    float turn_rate; // radians per second
    float aim_error; // radians of aim error on a target that just appeared
    float fov_cos;   // cosine of half the field in which enemies are noticed
    float range;     // blocks within which enemies are noticed
};
const SvBotSkill& sv_bot_skill(int level);

// Runs every bot up to now in steps of SV_BOT_STEP (called by sv_game_tick).
void sv_bots_tick(SvGame* g, double now);
// A human connects to a full server: a bot leaves and its slot is returned; -1 when
// no bot is there to make room.
int sv_bots_make_room(SvGame* g, double now);
// The operator moves a playing bot to a wire point: its body stands there from its next step.
void sv_bot_put(SvGame* g, int slot, PacketVec3 at);
// The bot name for the n-th bot of a seed: distinct for distinct n below 64.
const char* sv_bot_name(uint32_t seed, int n);
