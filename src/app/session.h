#pragma once
// Client state by lifetime, and the one reset of each group:
// - run (never reset): settings, key bindings, assets, the screens, the chat log;
// - connection: players, game_conn, gamestate, the camera mode, net_conn, a map
//   transfer in progress, ui_conn, the held mouse buttons;
// - map: game_map (grenades, tracers) and below it the falling groups with their
//   meshes, debris and damage marks; the voxel store is replaced by the decoder.
// A server's disconnect or kick and a local map load call both; a map start
// resets the map group from its reader (game_map_reset).

// A fresh value of every floor's connection state: after it, with
// session_reset_map, the client is as before its first connection.
void session_reset_connection();
// A fresh value of every floor's map state (game_map_reset): nothing of the last
// map flies, falls or smokes on. The voxel store is left as it is.
void session_reset_map();
// Plays a VXL file (or a .demo recording, session_play_demo) without a server: the map is decoded first, and only when
// it is accepted the last server's state is wiped and the in-game screen opens.
// False (the previous map and screen kept) when it cannot be read or is refused.
bool session_play_map(const char* path);
// Plays a recording (a .demo file): loaded whole, the last server's state wiped, the
// in-game screen opened with the viewer as a spectator at the start. False (the
// browser kept) when the file cannot be played; the loader said why.
bool session_play_demo(const char* path);
// Brings the replay's world to the timeline's time: records up to it are read; a
// jump of more than a second is read without sounds or debris, and a jump back
// resets the connection and the map state and re-reads from the file's start.
void session_replay_step();
// The start over of a rewind: both resets, the chat log, the viewer's slot.
void session_replay_rewind();
// Drains the frame's event queue (base/event.h): sounds to the sound module,
// packets to the network, debris, blood and casings to the particles, then the
// session's own: back to the browser after LEFT, the team menu after STATE, team
// colours into the models, the fog colour into its texture. After the frame's own
// step, so that its packets keep their order among the network's.
void session_drain();
// Once a frame after the network service: the replay's step, then session_drain.
void session_update();
// Takes the recording settings (record_demos, demos_keep, demos_keep_mb). Once at start-up.
void session_init();
