#pragma once
// What every server packet does to the game: one reader per packet id.
#include <cstdint>

#include "game/gamestate.h"
#include "proto/packets.h"

// Readers of server packets: payload after the id byte and its length. A
// payload shorter than its layout is dropped with one console line; values that
// cannot be used (non-finite, outside the map, not in their table) are
// neutralised where they are used and the rest of the packet applies.
void read_PacketPositionData(const uint8_t* data, int length);
void read_PacketOrientationData(const uint8_t* data, int length);
void read_PacketWorldUpdate(const uint8_t* data, int length);
void read_PacketInputData(const uint8_t* data, int length);
void read_PacketWeaponInput(const uint8_t* data, int length);
void read_PacketSetHp(const uint8_t* data, int length);
void read_PacketGrenade(const uint8_t* data, int length);
void read_PacketSetTool(const uint8_t* data, int length);
void read_PacketSetColor(const uint8_t* data, int length);
void read_PacketExistingPlayer(const uint8_t* data, int length);
void read_PacketShortPlayerData(const uint8_t* data, int length);
void read_PacketMoveObject(const uint8_t* data, int length);
void read_PacketCreatePlayer(const uint8_t* data, int length);
void read_PacketBlockAction(const uint8_t* data, int length);
void read_PacketBlockLine(const uint8_t* data, int length);
void read_PacketStateData(const uint8_t* data, int length);
void read_PacketKillAction(const uint8_t* data, int length);
void read_PacketChatMessage(const uint8_t* data, int length);
void read_PacketPlayerLeft(const uint8_t* data, int length);
void read_PacketTerritoryCapture(const uint8_t* data, int length);
void read_PacketProgressBar(const uint8_t* data, int length);
void read_PacketIntelCapture(const uint8_t* data, int length);
void read_PacketIntelPickup(const uint8_t* data, int length);
void read_PacketIntelDrop(const uint8_t* data, int length);
void read_PacketRestock(const uint8_t* data, int length);
void read_PacketFogColor(const uint8_t* data, int length);
void read_PacketWeaponReload(const uint8_t* data, int length);
void read_PacketChangeWeapon(const uint8_t* data, int length);
void read_PacketEcho(const uint8_t* data, int length);
void read_PacketVersionRequest(const uint8_t* data, int length);

// Prints the one line that drops a packet which does not fit its layout.
void read_dropped(const char* name, int length);
// Decodes a payload's layout into a record, or drops it with read_dropped.
template <typename T>
bool read_decode(const uint8_t* data, int length, T& out) {
    if (length >= 0 && packet_decode_layout(std::span<const uint8_t>(data, size_t(length)), out))
        return true;
    read_dropped(T::name, length);
    return false;
}
