#pragma once
// The recording being watched: its file, the timeline (position, pause, speed)
// and how far the world has read it. Records go through the same dispatcher and
// readers as a live server's packets, with no network; the viewer is a
// spectator in a slot of his own, so the recorded player is one of the others.
// The app brings the world to the timeline's time once a frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/demo.h"

inline constexpr float REPLAY_SPEEDS[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
inline constexpr int REPLAY_SPEED_COUNT = 6;
inline constexpr int REPLAY_SPEED_NORMAL = 2; // 1x
// A seek ahead by more than this is read without sounds or debris, as a seek back is.
inline constexpr double REPLAY_QUIET_GAP = 1.0;

// Lives from replay_open to replay_close; a fresh value for each file.
struct Replay {
    Demo demo;
    std::string path;
    bool active = false;
    bool paused = false;
    bool ended = false;              // the end of the file was reached (and said once)
    int speed = REPLAY_SPEED_NORMAL; // index into REPLAY_SPEEDS
    double time = 0.0;               // the timeline's position, seconds of the recording
    size_t next = 0;                 // first record not yet read
    uint8_t recorded_local = 0;      // the slot the recording player had (his game state's id)
    // ms_seed as it was when a record that decodes a map (its start or its game state)
    // was first read, by record index: a re-read decodes the same dirt colours.
    std::vector<std::pair<size_t, uint32_t>> map_seeds;
};
extern Replay replay;

// Loads a file (one console line when it cannot be played, and for what was
// passed over) and makes it the one watched, at its start, nothing read yet.
bool replay_open(const char* path);
// Ends watching: the replay's world is left, as a connection leaving (a LEFT event).
void replay_close();
// Time of the last record read (0 before any): the world shows the game as it was then.
double replay_read_time();
// Reads every record up to time t in order; the number read.
size_t replay_read_until(double t);
// Moves the timeline to t, kept within the file.
void replay_seek(double t);
// Faster (step 1) or slower (step -1), within REPLAY_SPEEDS.
void replay_speed_step(int step);
// Advances the timeline by dt seconds of the wall clock unless paused; at the
// file's end it stops there and prints one line.
void replay_advance(double dt);
// True when the next records lie before the timeline's time and no rewind is needed.
bool replay_behind();
// How fast the world's own motion runs against the wall clock: 1 without a replay,
// the replay's speed, 0 while paused or at the end.
float replay_world_rate();
// A digest of what a seek must land on, of the parts asked for: the voxels; every
// player's slot, team, score and life with the team scores; the chat and kill feed lines.
enum : unsigned { REPLAY_DIGEST_MAP = 1, REPLAY_DIGEST_PLAYERS = 2, REPLAY_DIGEST_CHAT = 4, REPLAY_DIGEST_ALL = 7 };
uint64_t replay_digest(unsigned parts = REPLAY_DIGEST_ALL);
// Takes the view back for the viewer after a record changed the local id or
// names his slot: the viewer is a spectator in a slot the recording does not use.
void replay_take_view();
