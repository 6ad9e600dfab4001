#pragma once
// Client state by lifetime, and the one reset of each group:
// - run (never reset): settings, key bindings, assets, the screens, the chat log;
// - connection: the players table, the game state, the local player's counts,
//   the camera mode, the menus, a map transfer in progress;
// - map: the voxel store, its meshes and damage marks (world_load_vxl).
// Connect, a server's disconnect or kick, and a local map load call them.

// Wipes the connection group: every player slot and score, the local player's
// id and counts, the game state, the camera mode, the open menu, a half transfer.
void session_reset_connection();
// Plays a VXL file without a server: the map is decoded first, and only when
// it is accepted the last server's state is wiped and the in-game screen opens.
// False (the previous map and screen kept) when it cannot be read or is refused.
bool session_play_map(const char* path);
// Acts on what the connection and the readers raised since the last frame:
// back to the browser after a disconnect, the team menu after the game state,
// team colours into the models, the fog colour into its texture. Once a frame.
void session_update();
// Installs the browser's hook for local maps. Once at start-up.
void session_init();
