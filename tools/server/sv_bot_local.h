#pragma once
// What the bot modules share: the per-bot state, the table of all bots, and the acts
// through which a bot changes the game (sv_bot_act.cpp, the game rules' entry points).
// Not for other modules.

#include <array>
#include <cmath>
#include <vector>

#include "sv_bot.h"
#include "sv_bot_body.h"
#include "sv_nav.h"

constexpr float SV_BOT_PI = 3.14159265f;

// An angle brought into [-pi, pi] (radians), as a turn toward it is the shorter way round.
inline float sv_bot_wrap(float a) { return std::remainder(a, 2 * SV_BOT_PI); }

enum class SvBotRole : uint8_t { ATTACK, DEFEND };

struct SvBot {
    bool used = false;
    bool alive = false; // as last seen: a change starts or ends a life
    SvBotRole role = SvBotRole::ATTACK;
    SvBotBody body;
    float yaw = 0, pitch = 0; // view, radians; yaw 0 looks along +x, pitch > 0 looks up
    // Fighting.
    int target = -1;
    double aware_at = 0;      // a target first noticed then
    double target_seen = -10; // last time the target was in sight
    PacketVec3 target_last = {0, 0, 0};
    PacketVec3 target_aim = {0, 0, 0}; // point of the target the bot aims at, as last seen
    float target_still = 0;            // seconds the target stood still
    float err_yaw = 0, err_pitch = 0;  // aim error being corrected
    double next_look = 0;              // next search for targets
    double strafe_until = 0;
    int strafe = 0;               // -1 left, 0 none, 1 right
    PacketVec3 heard = {0, 0, 0}; // where an enemy's gun was last heard
    double heard_at = -10;
    int last_health = 100;
    int hurt_by = -1;
    double hurt_at = -10;
    double cover_until = -1;
    bool cover_low = false; // the cover is a low wall: crouch behind it
    bool kneel = false;     // stopped and crouched to shoot
    double kneel_until = 0; // the choice to kneel or not holds until then
    float look_yaw = 0;     // where a standing bot looks about
    double look_until = 0;
    // Weapon and tools as the rules count them, read each step.
    int magazine = 0, reserve = 0, blocks = 0, grenades = 0;
    double reload_done = -1; // >= 0 while reloading
    double tool_ready = 0;   // the held tool works from then on
    double next_stroke = 0;
    double next_grenade = 0;
    // Navigation.
    std::vector<SvNavPoint> path;
    size_t next = 0;
    int goal_x = -1, goal_y = -1;
    bool want_plan = true;
    bool partial = false; // the path ends short of the goal
    bool no_way = false;  // ... and the search saw every place it could walk to
    double plan_at = -10;
    double goal_until = 0;  // a wandering goal is kept until then
    float best = 1e9f;      // closest to the current waypoint so far
    double progress_at = 0; // last time the bot got closer to it
    int stuck = 0;          // escalation: jump, dig, new route
    double dig_at = 0;
    // What the clients were last told.
    uint8_t sent_keys = 0, sent_fire = 0, sent_tool = 2;
};

struct SvBots {
    std::array<SvBot, SV_SLOTS> bots;
    SvNav nav;
    uint64_t rng = 1;
    double clock = -1; // time of the last step
    int added = 0;     // bots added so far (names)
    int plans = 0;     // plans made in the current step
    double next_balance = 0;
    // The last enemy a bot of each team saw, called out to its team.
    PacketVec3 spotted[2] = {};
    double spotted_at[2] = {-10, -10};
};

SvBots* sv_bots(SvGame* g);
// The bots' own generator (deterministic for the seed): 0 ... 1, and a ... b inclusive.
float sv_bot_random(SvBots* b);
int sv_bot_random_int(SvBots* b, int a, int b_);
// Camera point of a player in the client frame (y up).
void sv_bot_camera(const SvPlayer& p, float out[3]);
// One step of fighting for an alive bot: target choice, aim, shots, melee. Sets
// wants_move (a point to walk to) and returns true while fighting.
bool sv_bot_fight(SvGame* g, int slot, double now, PacketVec3* wants_move);

// --- Acts (sv_bot_act.cpp): what a client would send, through the game's rules ---
void sv_bot_act_tool(SvGame* g, int slot, uint8_t tool, double now);
// One shot of the held gun along dir (wire frame, unit): pellets with the weapon's
// spread, hits on players through the damage rules. False when the gun cannot fire.
bool sv_bot_act_fire(SvGame* g, int slot, PacketVec3 dir, double now);
// A spade stroke at target (melee reach), through the damage rules.
void sv_bot_act_stroke(SvGame* g, int slot, int target, double now);
void sv_bot_act_reload(SvGame* g, int slot, double now);
void sv_bot_act_dig(SvGame* g, int slot, PacketBlock block, double now);
bool sv_bot_act_line(SvGame* g, int slot, PacketBlock start, PacketBlock end, double now);
void sv_bot_act_grenade(SvGame* g, int slot, PacketVec3 velocity, double now);
