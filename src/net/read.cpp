// Readers of server packets: players, blocks, game state, kill feed and chat.
// Every reader decodes its payload first; what does not fit is dropped there.
#include "net/read.h"
#include "base/version.h"

#include <cstdio>
#include <cstring>
#include <sys/utsname.h>

#include <string>
#include <utility>

#include "base/clock.h"
#include "base/console.h"
#include "base/event.h"
#include "game/apply.h"
#include "game/camera.h"
#include "game/effects.h"
#include "game/grenade.h"
#include "game/players.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/network_map.h"
#include "world/map.h"
#include "world/map_physics.h"

namespace {

constexpr uint8_t DEFAULT_BLOCK = 111; // grey of a fresh player's blocks
// Start yaws in radians, about a quarter and three quarters of a turn, so the two views look in
// opposite directions. read_PacketCreatePlayer pairs the first with a body facing +x and the
// second with one facing -x, so a change to one pair has to be made in both places.
constexpr float YAW_TEAM_0 = 1.57075f;
constexpr float YAW_TEAM_1 = 4.71225f;
constexpr float PITCH_LEVEL = 1.57075f;

// Every time stamp these readers store comes from this one clock, narrowed to float, so the stamps
// can be compared with each other.
float now() { return float(window_time()); }

void local_restock() {
    game_conn.local_player_health = 100;
    game_conn.local_player_blocks = 50;
    game_conn.local_player_grenades = 3;
    weapon_refill();
}

// Magazine of a player's weapon as far as his shots' effects go; 0 for an unknown weapon.
int32_t magazine_of(uint8_t weapon) {
    const WeaponInfo* w = weapon_table_get(weapon);
    return w ? w->magazine : 0;
}

// The fog colour from a wire colour, for the frame to take into the fog texture.
void set_fog(PacketColor c) {
    Event e{};
    e.kind = EventKind::FOG;
    e.fog[0] = c.red / 255.0f;
    e.fog[1] = c.green / 255.0f;
    e.fog[2] = c.blue / 255.0f;
    event_push(e);
}

// A player (re)entering the world: the joined line for a newcomer, a fresh record,
// team and weapon as they came (an unknown one draws neutral and has no gun), and a
// full magazine.
Player& enter(uint8_t id, std::string_view name, uint8_t team, uint8_t weapon) {
    Player& pl = players[id];
    if (!pl.connected && gamestate.named)
        apply_joined(name, team);
    player_reset(&pl);
    pl.connected = 1;
    pl.alive = 1;
    pl.team = team;
    pl.weapon = weapon;
    pl.ammo = magazine_of(weapon);
    player_set_name(&pl, name);
    return pl;
}

// Clears a voxel that a block action destroys (client frame), lets what it held up
// fall, and bursts it into debris of its colour when asked to and it was solid.
void destroy_voxel(int x, int y, int z, bool debris = false) {
    if (!map_inside(x, y, z))
        return;
    const uint32_t color = map_get(x, y, z);
    map_set(x, y, z, MAP_EMPTY);
    map_update_physics(map_store_edit(), x, y, z);
    if (debris && color != MAP_EMPTY)
        effects_debris(color, x + 0.5f, y + 0.5f, z + 0.5f, 8);
}

uint32_t block_color_of(const Player& p) {
    // Packs the colour as 0x00BBGGRR, red in the lowest byte: red 1, green 2, blue 3 give
    // 0x030201.
    return uint32_t(p.block_red) | uint32_t(p.block_green) << 8 | uint32_t(p.block_blue) << 16;
}

} // namespace

void read_dropped(const char* name, int length) {
    console_limited("Dropped %s: %i bytes do not fit its layout", name, length);
}

void read_PacketPositionData(const uint8_t* data, int length) {
    PacketPositionData p;
    if (read_decode(data, length, p) && packet_finite(p.position))
        players[game_conn.local_player_id].position = packet_position_to_client(p.position);
}

void read_PacketOrientationData(const uint8_t* data, int length) {
    PacketOrientationData p;
    if (read_decode(data, length, p) && packet_finite(p.orientation))
        players[game_conn.local_player_id].orientation = packet_direction_to_client(p.orientation);
}

void read_PacketWorldUpdate(const uint8_t* data, int length) {
    static PacketWorldUpdate p; // 7 KiB of entries: kept off the stack
    // The form is the connection's protocol's: a keyed update of 24 entries is 600
    // bytes, a whole number of fixed entries too.
    if (length < 0 ||
        !packet_decode_world_update(std::span<const uint8_t>(data, size_t(length)), network_protocol, p)) {
        read_dropped(PacketWorldUpdate::name, length);
        return;
    }
    for (int i = 0; i < p.count; i++) {
        const PacketWorldUpdateEntry& e = p.entries[size_t(i)];
        Player& pl = players[e.player_id];
        if (!pl.connected || !pl.alive || e.player_id == game_conn.local_player_id)
            continue;
        // An entry with a non-finite vector keeps that vector; the others still apply.
        if (packet_finite(e.position)) {
            Vec3f pos = packet_position_to_client(e.position);
            float dx = pos.x - pl.position.x, dy = pos.y - pl.position.y, dz = pos.z - pl.position.z;
            // Small corrections are left to the local movement step, which stays smooth.
            if (dx * dx + dy * dy + dz * dz > 0.01f)
                pl.position = pos;
        }
        if (packet_finite(e.orientation))
            pl.orientation = packet_direction_to_client(e.orientation);
    }
}

void read_PacketInputData(const uint8_t* data, int length) {
    PacketInputData p;
    if (!read_decode(data, length, p))
        return;
    Player& pl = players[p.player_id];
    if (p.player_id != game_conn.local_player_id)
        pl.keys = p.keys;
    pl.jump = (p.keys & PLAYER_KEY_JUMP) ? 1 : 0;
}

void read_PacketWeaponInput(const uint8_t* data, int length) {
    PacketWeaponInput p;
    if (!read_decode(data, length, p) || p.player_id == game_conn.local_player_id)
        return;
    Player& pl = players[p.player_id];
    pl.fire = p.input & (PLAYER_FIRE_PRIMARY | PLAYER_FIRE_SECONDARY);
    if (p.input & PLAYER_FIRE_PRIMARY)
        pl.primary_time = now();
    if (p.input & PLAYER_FIRE_SECONDARY)
        pl.secondary_time = now();
}

void read_PacketSetHp(const uint8_t* data, int length) {
    PacketSetHp p;
    if (!read_decode(data, length, p))
        return;
    game_conn.local_player_health = p.health;
    if (p.type == 1) {
        game_conn.local_player_hurt_time = now();
        effects_sound_local(EFFECTS_HITPLAYER);
    }
    // An unusable source points the hurt indicator nowhere in particular.
    game_conn.local_player_hurt_source =
        packet_finite(p.source) ? packet_position_to_client(p.source) : players[game_conn.local_player_id].position;
}

void read_PacketGrenade(const uint8_t* data, int length) {
    PacketGrenade p;
    if (!read_decode(data, length, p))
        return;
    grenade_spawn(p, now());
}

void read_PacketSetTool(const uint8_t* data, int length) {
    PacketSetTool p;
    if (read_decode(data, length, p) && p.tool < PACKET_TOOL_COUNT) // other tools are ignored
        players[p.player_id].tool = p.tool;
}

void read_PacketSetColor(const uint8_t* data, int length) {
    PacketSetColor p;
    if (!read_decode(data, length, p))
        return;
    // The build action and the block line take their colour from these fields, so this packet has
    // to be handled before the blocks it is meant for.
    Player& pl = players[p.player_id];
    pl.block_red = p.color.red;
    pl.block_green = p.color.green;
    pl.block_blue = p.color.blue;
}

void read_PacketExistingPlayer(const uint8_t* data, int length) {
    PacketExistingPlayer p;
    if (!read_decode(data, length, p))
        return;
    // enter resets the record first; the tool, score and block colour of a player already in the
    // game are then laid over it.
    Player& pl = enter(p.player_id, p.player_name, p.team, p.weapon);
    pl.tool = p.tool;
    pl.score = int32_t(p.kills);
    pl.block_red = p.color.red;
    pl.block_green = p.color.green;
    pl.block_blue = p.color.blue;
}

// The payload is not even decoded: the packet changes nothing and only leaves a console line.
void read_PacketShortPlayerData(const uint8_t*, int) { console_limited("Unexpected ShortPlayerDataPacket!!!"); }

void read_PacketMoveObject(const uint8_t* data, int length) {
    PacketMoveObject p;
    if (!read_decode(data, length, p))
        return;
    if (gamestate.mode == PACKET_MODE_CTF) {
        PacketCtfState& c = gamestate.ctf;
        // In CTF, ids 0 and 1 are the intels and 2 and 3 the bases, each pair indexed by team, so
        // id 3 moves base 1. Higher ids match neither branch and are ignored.
        if (p.object_id < 2) {
            c.intel[p.object_id].position = p.position;
            // Clearing the bit marks the intel as not carried, which goes with having a position
            // of its own. read_PacketIntelPickup sets the same bit.
            c.intel_flags &= uint8_t(~(1 << p.object_id));
        } else if (p.object_id < 4) {
            c.base[p.object_id - 2] = p.position;
        }
    } else if (gamestate.mode == PACKET_MODE_TC && p.object_id < gamestate.tc.territory_count) {
        // The position stays in wire coordinates, which is what grid_letter expects when
        // read_PacketTerritoryCapture names the cell.
        gamestate.tc.territory[p.object_id].position = p.position;
        gamestate.tc.territory[p.object_id].team = p.team;
    }
}

void read_PacketCreatePlayer(const uint8_t* data, int length) {
    PacketCreatePlayer p;
    if (!read_decode(data, length, p))
        return;
    Player& pl = enter(p.player_id, p.player_name, p.team, p.weapon);
    pl.tool = PLAYER_TOOL_GUN;
    if (packet_finite(p.position)) // else the player keeps the position he had
        pl.position = packet_position_to_client(p.position);
    Vec3f facing = p.team == 0 ? Vec3f{1.0f, 0.0f, 0.0f} : Vec3f{-1.0f, 0.0f, 0.0f};
    pl.orientation = facing;
    pl.orientation_smooth = facing;
    pl.block_red = pl.block_green = pl.block_blue = DEFAULT_BLOCK;

    if (p.player_id != game_conn.local_player_id)
        return;
    if (p.team == PLAYER_TEAM_SPECTATOR) {
        camera_mode = CAMERA_MODE_FREE;
        camera_x = pl.position.x;
        camera_y = pl.position.y;
        camera_z = pl.position.z;
        camera_rot_x = YAW_TEAM_1;
    } else {
        camera_mode = CAMERA_MODE_FIRSTPERSON;
        camera_rot_x = p.team == 0 ? YAW_TEAM_0 : YAW_TEAM_1;
    }
    camera_rot_y = PITCH_LEVEL;
    network_joined = 1;
    local_restock();
}

// Whether a wire block lies within `margin` of the map: block actions and lines outside
// it touch no voxel, and inside it the arithmetic on their coordinates cannot overflow.
bool block_near_map(PacketBlock b, int margin) {
    // With margin 1, x and y may run from -1 to 512 and z from -1 to 64; with margin 1024, x and y
    // from -1024 to 1535 and z from -1024 to 1087.
    return b.x >= -margin && b.x < 512 + margin && b.y >= -margin && b.y < 512 + margin && b.z >= -margin &&
           b.z < 64 + margin;
}

void read_PacketBlockAction(const uint8_t* data, int length) {
    PacketBlockAction p;
    if (!read_decode(data, length, p))
        return;
    // The voxels of the action that lie inside the map change (map_set skips the
    // others): a grenade cube at the map's edge still digs its inner part.
    if (!block_near_map(p.block, 1))
        return;
    // The range test above uses wire coordinates, everything below the client frame. There y is
    // the height and counts upwards, while wire z counts downwards: wire z 63 is y 0.
    PacketBlock b = packet_block_to_client(p.block);
    int x = b.x, y = b.y, z = b.z;
    switch (p.action) {
    case PACKET_BLOCK_BUILD:
        map_set(x, y, z, block_color_of(players[p.player_id]));
        effects_sound(EFFECTS_BUILD, EFFECTS_WORLD, x + 0.5f, y + 0.5f, z + 0.5f);
        break;
    case PACKET_BLOCK_DESTROY:
        // The lowest layer, y 0, cannot be dug by a single destroy; the two wider actions below
        // also spare y 1.
        if (y > 0)
            destroy_voxel(x, y, z, true);
        break;
    case PACKET_BLOCK_DESTROY3:
        // A column of three around the block, with debris from the middle one only. With y = 2 the
        // loop visits heights 1, 2 and 3 and removes just 2 and 3.
        for (int h = y - 1; h <= y + 1; h++)
            if (h > 1)
                destroy_voxel(x, h, z, h == y);
        break;
    case PACKET_BLOCK_GRENADE:
        // A cube of 27 voxels, cleared without debris. Each voxel goes through destroy_voxel,
        // which skips those outside the map.
        for (int h = y - 1; h <= y + 1; h++)
            for (int i = x - 1; i <= x + 1; i++)
                for (int k = z - 1; k <= z + 1; k++)
                    if (h > 1)
                        destroy_voxel(i, h, k);
        break;
    default:
        break;
    }
}

void read_PacketBlockLine(const uint8_t* data, int length) {
    PacketBlockLine p;
    if (!read_decode(data, length, p))
        return;
    uint32_t color = block_color_of(players[p.player_id]);
    // Ends far outside the map build nothing (and keep the walk's arithmetic in range).
    if (!block_near_map(p.start, 1024) || !block_near_map(p.end, 1024))
        return;
    // The middle of the line, client frame.
    effects_sound(EFFECTS_BUILD, EFFECTS_WORLD, (p.start.x + p.end.x + 1) / 2.0f,
                  (126 - p.start.z - p.end.z + 1) / 2.0f, (p.start.y + p.end.y + 1) / 2.0f);
    // The walk stops where it leaves the map, so it starts from an end inside it: a
    // line that reaches outside still builds its inner part.
    PacketBlock s = p.start;
    PacketBlock e = p.end;
    if (!packet_block_inside(s))
        std::swap(s, e);
    // A line whose ends coincide is a single block and is set directly, without the walk.
    if (s.x == e.x && s.y == e.y && s.z == e.z) {
        PacketBlock b = packet_block_to_client(s);
        map_set(b.x, b.y, b.z, color);
        return;
    }
    Point points[64];
    // The walk runs in wire coordinates and each point is converted as it is set. The count is
    // held to the array's size before it serves as an index; a count of 0 builds nothing.
    int n = map_cube_line(s.x, s.y, s.z, e.x, e.y, e.z, points);
    if (n > 64)
        n = 64;
    for (int i = n - 1; i >= 0; i--) {
        PacketBlock b = packet_block_to_client({points[i].x, points[i].y, points[i].z});
        map_set(b.x, b.y, b.z, color);
    }
}

void read_PacketStateData(const uint8_t* data, int length) {
    PacketStateData p;
    if (!read_decode(data, length, p))
        return;
    for (int t = 0; t < 2; t++) {
        memcpy(gamestate.team[t].name, p.team_name[t], sizeof gamestate.team[t].name);
        gamestate.team[t].red = p.team_color[t].red;
        gamestate.team[t].green = p.team_color[t].green;
        gamestate.team[t].blue = p.team_color[t].blue;
    }
    gamestate.mode = p.mode;
    if (p.mode == PACKET_MODE_CTF)
        gamestate.ctf = p.ctf;
    else if (p.mode == PACKET_MODE_TC)
        gamestate.tc = p.tc;
    else
        console_limited("Unknown gamemode!");
    effects_sound_local(EFFECTS_INTRO);
    set_fog(p.fog);
    // The refill reads the local slot's weapon: the id comes first.
    game_conn.local_player_id = p.player_id;
    local_restock();
    if (!gamestate.named) {
        gamestate.named = true;
        for (int id = 0; id < PLAYERS_MAX; id++) {
            if (id != game_conn.local_player_id && players[id].connected)
                apply_joined(players[id].name, players[id].team);
        }
    }
    camera_mode = CAMERA_MODE_OVERVIEW;
    event_signal(EventKind::STATE);
    network_map_finish();
    Player& local = players[game_conn.local_player_id];
    local.block_red = local.block_green = local.block_blue = DEFAULT_BLOCK;
    event_signal(EventKind::TEAM_COLORS);
}

void read_PacketKillAction(const uint8_t* data, int length) {
    PacketKillAction p;
    if (!read_decode(data, length, p))
        return;
    apply_kill(p, network_session_time);
}

void read_PacketChatMessage(const uint8_t* data, int length) {
    PacketChatMessage p;
    if (!read_decode(data, length, p))
        return;
    apply_chat(p);
}

void read_PacketPlayerLeft(const uint8_t* data, int length) {
    PacketPlayerLeft p;
    if (!read_decode(data, length, p))
        return;
    apply_player_left(p.player_id);
}

void read_PacketTerritoryCapture(const uint8_t* data, int length) {
    PacketTerritoryCapture p;
    if (!read_decode(data, length, p))
        return;
    apply_territory_capture(p);
}

void read_PacketProgressBar(const uint8_t* data, int length) {
    PacketProgressBar p;
    if (!read_decode(data, length, p))
        return;
    if (gamestate.mode != PACKET_MODE_TC || p.territory >= gamestate.tc.territory_count)
        return;
    gamestate.progress_territory = p.territory;
    gamestate.progress_team = p.team;
    // Clamped; NaN counts as no progress.
    gamestate.progress = !(p.progress > 0.0f) ? 0.0f : (p.progress > 1.0f ? 1.0f : p.progress);
    // The rate and the moment of arrival are kept beside the value, so that progress can be
    // carried forward between packets.
    gamestate.progress_rate = float(p.rate);
    gamestate.progress_start = now();
}

void read_PacketIntelCapture(const uint8_t* data, int length) {
    PacketIntelCapture p;
    if (!read_decode(data, length, p) || gamestate.mode != PACKET_MODE_CTF)
        return;
    apply_intel_capture(p);
}

void read_PacketIntelPickup(const uint8_t* data, int length) {
    PacketIntelPickup p;
    if (!read_decode(data, length, p) || gamestate.mode != PACKET_MODE_CTF)
        return;
    apply_intel_pickup(p);
}

void read_PacketIntelDrop(const uint8_t* data, int length) {
    PacketIntelDrop p;
    if (!read_decode(data, length, p) || gamestate.mode != PACKET_MODE_CTF)
        return;
    apply_intel_drop(p);
}

void read_PacketRestock(const uint8_t* data, int length) {
    PacketRestock p;
    if (!read_decode(data, length, p))
        return;
    // It names the player restocked; an empty one can only mean us.
    if (length >= 1 && p.player_id != game_conn.local_player_id)
        return;
    local_restock();
    effects_sound_local(EFFECTS_SWITCH);
}

void read_PacketFogColor(const uint8_t* data, int length) {
    PacketFogColor p;
    if (read_decode(data, length, p))
        set_fog(p.color);
}

void read_PacketWeaponReload(const uint8_t* data, int length) {
    PacketWeaponReload p;
    if (!read_decode(data, length, p))
        return;
    if (p.player_id == game_conn.local_player_id) {
        weapon_refill();
        game_conn.local_player_ammo = p.ammo;
        game_conn.local_player_ammo_reserve = p.reserve;
        return;
    }
    Player& pl = players[p.player_id];
    const WeaponInfo* w = weapon_table_get(pl.weapon);
    if (w)
        effects_sound(weapon_reload_sound(pl.weapon), EFFECTS_WORLD, pl.position.x, pl.position.y, pl.position.z,
                      p.player_id);
    pl.ammo = p.ammo;
}

void read_PacketChangeWeapon(const uint8_t* data, int length) {
    PacketChangeWeapon p;
    if (!read_decode(data, length, p))
        return;
    if (p.player_id == game_conn.local_player_id)
        console_limited("Unexpected ChangeWeaponPacket!!!");
    else if (weapon_table_get(p.weapon)) // servers send junk here: the player keeps the gun drawn
        players[p.player_id].weapon = p.weapon;
}

void read_PacketEcho(const uint8_t* data, int length) {
    PacketEcho p;
    if (!read_decode(data, length, p) || !network_connected)
        return;
    // Data above the payload limit is refused as a whole rather than cut, because the reply has to
    // repeat it unchanged.
    if (p.data.size() > size_t(PACKET_MAX_PAYLOAD)) {
        read_dropped(PacketEcho::name, length);
        return;
    }
    network_send_packet(PacketEchoReply{p.data});
}

void read_PacketVersionRequest(const uint8_t* data, int length) {
    PacketVersionRequest p;
    if (!read_decode(data, length, p) || !network_connected)
        return;
    // The system this client runs on, as uname names it ("Linux").
    static std::string os = [] {
        struct utsname u;
        return std::string("Stonewick (") + (uname(&u) == 0 && u.sysname[0] ? u.sysname : "Unknown") + ")";
    }();
    network_send_packet(PacketVersionReply{'S', SW_VERSION_MAJOR, SW_VERSION_MINOR, SW_VERSION_PATCH, os});
}
