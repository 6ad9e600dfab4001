/*
 * Checks the packet code from both sides: structs are encoded and compared with bytes worked out
 * by hand, and handmade payloads are decoded and compared with the expected fields. Payloads here
 * start after the packet id, so each length is one less than that of the packet sent. Decoding has
 * two stages, a layout read that looks at the length and a check of the values; packet_decode
 * applies both, so a sample meant to be accepted needs usable values as well as enough bytes. The
 * conversion tests pin the change of axes and colour order between client and wire.
 */
#include "proto/packets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes encode(const T& p) {
    // Far more than the longest payload encoded here, the 240-byte state packet, so a negative
    // result means a refused packet and not a tight buffer.
    std::array<uint8_t, 2048> buf{};
    int n = packet_encode(p, buf);
    EXPECT_GE(n, 0) << T::name;
    // A failed encode returns an empty vector: the expectation above does not stop the test, and a
    // negative n must not reach the end iterator.
    return Bytes(buf.begin(), buf.begin() + (n < 0 ? 0 : n));
}

// Copies the float in the host's byte order, so the expected bytes match the wire only on a host
// that stores floats as the wire does.
Bytes f32(float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    return Bytes(b, b + 4);
}

// Taking Bytes as parts lets a braced byte list stand next to f32() results: cat({{1, 0, 0xFF},
// f32(1.0f)}) gives 3 + 4 = 7 bytes.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every fixed layout: decoding what was encoded gives the same bytes again, and
// every shorter prefix is refused.
template <typename T>
void check_fixed(const T& p, size_t length) {
    Bytes bytes = encode(p);
    // Fatal because the loop below reads up to length - 1 bytes from this vector. It leaves only
    // check_fixed; the calling test goes on with the next packet.
    ASSERT_EQ(bytes.size(), length) << T::name;
    T back{};
    ASSERT_TRUE(packet_decode(bytes, back)) << T::name;
    // Comparing bytes needs no equality operator on the packet types. As back starts zeroed, a
    // nonzero field that decoding skipped shows up as a differing byte.
    EXPECT_EQ(encode(back), bytes) << T::name;
    for (size_t n = 0; n < length; n++) {
        T out{};
        EXPECT_FALSE(packet_decode(std::span<const uint8_t>(bytes.data(), n), out)) << T::name << " at " << n;
    }
}

TEST(Packets, FixedLayoutsRoundTripAndRefuseShortPayloads) {
    // Serves as position and as direction; it must stay finite, since packet_decode refuses NaN
    // and infinity.
    PacketVec3 v{1.5f, -2.25f, 63.0f};
    check_fixed(PacketPositionData{v}, 12);
    check_fixed(PacketOrientationData{v}, 12);
    check_fixed(PacketInputData{7, 0x91}, 2);
    check_fixed(PacketWeaponInput{7, 3}, 2);
    check_fixed(PacketHit{9, 1}, 2);
    check_fixed(PacketSetHp{55, 1, v}, 14);
    // Player, one float and two vectors: 1 + 4 + 12 + 12 = 29 bytes.
    check_fixed(PacketGrenade{3, 2.5f, v, {0.1f, 0.2f, -0.3f}}, 29);
    check_fixed(PacketSetTool{4, 3}, 2);
    check_fixed(PacketSetColor{4, {1, 2, 3}}, 4);
    check_fixed(PacketMoveObject{2, 1, v}, 14);
    // 511 and 63 are the highest coordinates used here that pass the value check; 512 and 64 are
    // refused further down.
    check_fixed(PacketBlockAction{5, 3, {511, 0, 63}}, 14);
    check_fixed(PacketBlockLine{5, {1, 2, 3}, {4, 5, 6}}, 25);
    check_fixed(PacketKillAction{1, 2, 3, 5}, 4);
    check_fixed(PacketPlayerLeft{200}, 1);
    check_fixed(PacketTerritoryCapture{3, 1, 0}, 3);
    check_fixed(PacketProgressBar{2, 1, -3, 0.5f}, 7);
    check_fixed(PacketIntelCapture{8, 1}, 2);
    check_fixed(PacketIntelPickup{8}, 1);
    check_fixed(PacketIntelDrop{8, v}, 13);
    check_fixed(PacketFogColor{{10, 20, 30}}, 4);
    check_fixed(PacketWeaponReload{1, 10, 50}, 3);
    // Team 255 passes the value check, while 2 and 7 are refused.
    check_fixed(PacketChangeTeam{1, 255}, 2);
    check_fixed(PacketChangeWeapon{1, 2}, 2);
    check_fixed(PacketMapCached{1}, 1);
}

TEST(Packets, ExactBytes) {
    // The local player at client (10, 20, 30) goes out as wire (10, 30, 43).
    PacketVec3 wire = packet_position_to_wire({10.0f, 20.0f, 30.0f});
    // Client y is the height and wire z counts downwards from 63: 63 - 20 = 43. Client z becomes
    // wire y.
    EXPECT_EQ(encode(PacketPositionData{wire}), cat({f32(10), f32(30), f32(43)}));
    // Looking straight up is wire (0, 0, -1).
    PacketVec3 up = packet_direction_to_wire({0.0f, 1.0f, 0.0f});
    // A direction only flips its sign, without the offset of 63. The bytes are compared, so a
    // -0.0f in x or y would fail although it equals 0.
    EXPECT_EQ(encode(PacketOrientationData{up}), cat({f32(0), f32(0), f32(-1)}));

    struct Case {
        const char* what;
        Bytes got, want;
    };
    // Multi-byte integers go out lowest byte first: 258 is 2 + 1 * 256, hence 2, 1, 0, 0. The
    // client colour 0x00332211 holds blue in its third byte, 0x33, which the wire sends first.
    const Case cases[] = {
        {"team chat of 5 characters: 8-byte payload",
         encode(PacketChatMessage{3, PACKET_CHAT_TEAM, "hello"}),
         {3, 1, 'h', 'e', 'l', 'l', 'o', 0}},
        {"colour in blue, green, red order",
         encode(PacketSetColor{2, packet_color_from_client(0x00332211)}),
         {2, 0x33, 0x22, 0x11}},
        {"join request with terminated name",
         encode(PacketExistingPlayer{4, 1, 2, 2, 0x01020304, {9, 8, 7}, "Deuce"}),
         {4, 1, 2, 2, 4, 3, 2, 1, 9, 8, 7, 'D', 'e', 'u', 'c', 'e', 0}},
        {"block action with little-endian coordinates",
         encode(PacketBlockAction{1, 0, {258, 511, 63}}),
         {1, 0, 2, 1, 0, 0, 0xFF, 1, 0, 0, 63, 0, 0, 0}},
        {"version reply without terminator", encode(PacketVersionReply{'S', 0, 1, 3, "Stonewick (Windows)"}),
         cat({{'S', 0, 1, 3},
              Bytes{'S', 't', 'o', 'n', 'e', 'w', 'i', 'c', 'k', ' ', '(', 'W', 'i', 'n', 'd', 'o', 'w', 's', ')'}})},
        {"fog colour leaves byte 0 unused", encode(PacketFogColor{{1, 2, 3}}), {0, 1, 2, 3}},
        {"progress bar with negative rate", encode(PacketProgressBar{1, 0, -1, 1.0f}), cat({{1, 0, 0xFF}, f32(1.0f)})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// The layout reader accepts every payload that is long enough, whatever its values
// (what real servers send); packet_valid, which our server applies, refuses the
// unusable values. Unterminated texts end at the payload's end in both.
TEST(Packets, LayoutAcceptsAnyValueAndValidRefusesUnusableOnes) {
    struct Case {
        const char* what;
        // Selects the packet type in the switch below; it is not part of the payload.
        uint8_t id;
        Bytes payload;
        // The expected result of the value check alone; the layout read must succeed for every
        // case.
        bool valid;
    };
    Bytes name = {'a', 'b', 0};
    Bytes nan = f32(std::numeric_limits<float>::quiet_NaN());
    Bytes inf = f32(std::numeric_limits<float>::infinity());
    // The two player packets order their bytes differently: an existing player has team, weapon,
    // tool after the id, a created one weapon, then team. The block cases sit one step outside: z
    // is 64 in the action, and the line's end x is {0, 2, 0, 0} = 512.
    const Case cases[] = {
        {"tool 3", PACKET_ID_SET_TOOL, {0, 3}, true},
        {"tool 4", PACKET_ID_SET_TOOL, {0, 4}, false},
        {"weapon 3", PACKET_ID_CHANGE_WEAPON, {0, 3}, false},
        {"team 2", PACKET_ID_CHANGE_TEAM, {0, 2}, false},
        {"existing player", PACKET_ID_EXISTING_PLAYER, cat({{1, 0, 0, 2, 0, 0, 0, 0, 1, 2, 3}, name}), true},
        {"existing player unterminated", PACKET_ID_EXISTING_PLAYER, {1, 0, 0, 2, 0, 0, 0, 0, 1, 2, 3, 'a'}, true},
        {"existing player tool 9", PACKET_ID_EXISTING_PLAYER, cat({{1, 0, 0, 9, 0, 0, 0, 0, 1, 2, 3}, name}), false},
        {"create player team 7", PACKET_ID_CREATE_PLAYER, cat({{1, 0, 7}, f32(1), f32(1), f32(1), name}), false},
        {"create player empty name", PACKET_ID_CREATE_PLAYER, cat({{1, 0, 255}, f32(1), f32(1), f32(1), {0}}), true},
        {"create player no name at all", PACKET_ID_CREATE_PLAYER, cat({{1, 0, 255}, f32(1), f32(1), f32(1)}), true},
        {"create player infinite z", PACKET_ID_CREATE_PLAYER, cat({{1, 0, 1}, f32(1), f32(1), inf, name}), false},
        {"position NaN", PACKET_ID_POSITION_DATA, cat({nan, f32(1), f32(1)}), false},
        {"position with trailing bytes", PACKET_ID_POSITION_DATA, cat({f32(1), f32(1), f32(1), {9, 9}}), true},
        {"block outside the map", PACKET_ID_BLOCK_ACTION, cat({{1, 1}, f32(0), Bytes{0, 0, 0, 0}, Bytes{64, 0, 0, 0}}),
         false},
        {"block line outside the map", PACKET_ID_BLOCK_LINE, cat({{1}, Bytes(12, 0), {0, 2, 0, 0}, Bytes(8, 0)}),
         false},
    };
    for (const Case& c : cases) {
        // Both start false, so a case whose id has no branch in the switch fails the layout
        // expectation instead of passing unnoticed.
        bool layout = false, valid = false;
        auto check = [&](auto p) {
            layout = packet_decode_layout(c.payload, p);
            valid = layout && packet_valid(p);
            // packet_decode must agree with the two stages run separately. It overwrites p, which
            // is harmless because valid is already computed.
            EXPECT_EQ(packet_decode(c.payload, p), valid) << c.what;
        };
        // The packet type has to be known at compile time, so a case with a new id needs its own
        // branch here.
        switch (c.id) {
        case PACKET_ID_SET_TOOL:
            check(PacketSetTool{});
            break;
        case PACKET_ID_CHANGE_WEAPON:
            check(PacketChangeWeapon{});
            break;
        case PACKET_ID_CHANGE_TEAM:
            check(PacketChangeTeam{});
            break;
        case PACKET_ID_EXISTING_PLAYER:
            check(PacketExistingPlayer{});
            break;
        case PACKET_ID_CREATE_PLAYER:
            check(PacketCreatePlayer{});
            break;
        case PACKET_ID_POSITION_DATA:
            check(PacketPositionData{});
            break;
        case PACKET_ID_BLOCK_ACTION:
            check(PacketBlockAction{});
            break;
        case PACKET_ID_BLOCK_LINE:
            check(PacketBlockLine{});
            break;
        }
        EXPECT_TRUE(layout) << c.what;
        EXPECT_EQ(valid, c.valid) << c.what;
    }
    // A full 16-byte name without a terminator is the whole name.
    PacketExistingPlayer e{};
    // 11 bytes of fixed fields, then 16 of name up to the very end, so the reader has to stop at
    // the payload's end without finding a zero.
    const Bytes sixteen = cat({{1, 0, 0, 2, 0, 0, 0, 0, 1, 2, 3}, Bytes(16, 'n')});
    ASSERT_TRUE(packet_decode(sixteen, e));
    EXPECT_EQ(e.player_name, std::string(16, 'n'));
}

TEST(Packets, WorldUpdateForms) {
    struct Case {
        size_t length;
        bool ok, keyed;
        int count;
    };
    // A fixed entry is two vectors, 24 bytes; a keyed one has the player id in front, 25 bytes. So
    // 768 / 24 = 32 and 50 / 25 = 2, while 600 divides by both and is read as fixed. 24 * 300
    // holds 300 entries, of which 256 are kept.
    const Case cases[] = {
        {768, true, false, 32},       // fixed: players 0 to 31
        {50, true, true, 2},          // keyed: two named entries
        {30, false, false, 0},        // neither form
        {600, true, false, 25},       // multiple of both: fixed
        {24 * 300, true, false, 256}, // entries past player 255 name no slot
    };
    for (const Case& c : cases) {
        Bytes bytes(c.length, 0);
        if (c.keyed) {
            // Each keyed entry begins with its id, so the second id is at offset 25.
            bytes[0] = 17;
            bytes[25] = 200;
        }
        // One object serves all the cases, so decoding must set the form and count anew: the keyed
        // flag left by the 50-byte case must be gone for the 600-byte one.
        static PacketWorldUpdate p;
        EXPECT_EQ(packet_decode(bytes, p), c.ok) << c.length;
        if (!c.ok)
            continue;
        EXPECT_EQ(p.keyed, c.keyed) << c.length;
        EXPECT_EQ(p.count, c.count) << c.length;
        if (c.keyed) {
            EXPECT_EQ(p.entries[0].player_id, 17);
            EXPECT_EQ(p.entries[1].player_id, 200);
        } else {
            // The fixed form carries no ids; an entry's place in the payload is its player. Index
            // 5 exists in each fixed case, the shortest having 25 entries.
            EXPECT_EQ(p.entries[5].player_id, 5);
        }
    }
}

// By protocol: a length that fits both forms is read in the connection's form; one
// that fits only the other form is read in that one.
TEST(Packets, WorldUpdateByProtocol) {
    struct Case {
        size_t length;
        int protocol;
        bool ok, keyed;
        int count;
    };
    // 600 bytes are 24 keyed entries on protocol 4 but 25 fixed ones on protocol 3. 75 is no
    // multiple of 24 and 768 none of 25, so these are read in the other protocol's form.
    const Case cases[] = {
        {600, 4, true, true, 24},  {600, 3, true, false, 25}, {75, 3, true, true, 3},
        {768, 4, true, false, 32}, {30, 4, false, false, 0},
    };
    for (const Case& c : cases) {
        static PacketWorldUpdate p;
        EXPECT_EQ(packet_decode_world_update(Bytes(c.length, 0), c.protocol, p), c.ok) << c.length;
        if (c.ok) {
            EXPECT_EQ(p.keyed, c.keyed) << c.length;
            EXPECT_EQ(p.count, c.count) << c.length;
        }
    }
}

TEST(Packets, StateDataModes) {
    PacketStateData s{};
    s.player_id = 3;
    s.fog = {1, 2, 3};
    // The ten letters fill the name's whole place on the wire and leave no room for a zero there,
    // so the decoder has to supply the terminator.
    std::memcpy(s.team_name[0], "ABCDEFGHIJ", 10); // exactly 10: kept in full, terminated
    std::memcpy(s.team_name[1], "Green", 5);
    s.mode = PACKET_MODE_CTF;
    // Bit 1 marks intel 1 as carried, so that one has a carrier while intel 0 has a position.
    s.ctf.intel_flags = 2;
    s.ctf.intel[0].position = {1, 2, 3};
    s.ctf.intel[1].carrier = 9;
    s.ctf.base[1] = {4, 5, 6};
    Bytes ctf = encode(s);
    // 31 bytes common to every mode, then 52 for this one. Fatal because the short read below
    // takes 82 bytes from the vector.
    ASSERT_EQ(ctf.size(), 83u);
    PacketStateData back{};
    ASSERT_TRUE(packet_decode(ctf, back));
    EXPECT_STREQ(back.team_name[0], "ABCDEFGHIJ");
    EXPECT_STREQ(back.team_name[1], "Green");
    EXPECT_EQ(back.ctf.intel[1].carrier, 9);
    EXPECT_EQ(back.ctf.base[1].z, 6.0f);
    EXPECT_FALSE(packet_decode(std::span<const uint8_t>(ctf.data(), 82), back));

    s.mode = PACKET_MODE_TC;
    // Claims more territories than there are slots, to show that the count is cut to 16 and the
    // payload does not grow.
    s.tc.territory_count = 40;
    s.tc.territory[15] = {{130.5f, 70.2f, 0}, 1};
    Bytes tc = encode(s);
    // 31 common bytes, the count, and 16 slots of a vector and a team: 31 + 1 + 16 * 13 = 240.
    ASSERT_EQ(tc.size(), 240u);
    ASSERT_TRUE(packet_decode(tc, back));
    EXPECT_EQ(back.tc.territory_count, PACKET_TERRITORY_MAX); // never indexes past 16
    EXPECT_EQ(back.tc.territory[15].team, 1);
    EXPECT_FALSE(packet_decode(std::span<const uint8_t>(tc.data(), 239), back));

    s.mode = 7; // unknown mode: no block
    Bytes other = encode(s);
    EXPECT_EQ(other.size(), 31u);
    EXPECT_TRUE(packet_decode(other, back));
}

TEST(Packets, MapStartAndTexts) {
    PacketMapStart m{};
    // Four bytes are the short form, the total alone: 0x2710 = 10000.
    ASSERT_TRUE(packet_decode(Bytes{0x10, 0x27, 0, 0}, m));
    EXPECT_FALSE(m.extended);
    EXPECT_EQ(m.total, 10000u);
    const Bytes extended{1, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 'h', 'i'}; // texts are views into it
    ASSERT_TRUE(packet_decode(extended, m));
    EXPECT_TRUE(m.extended);
    // The checksum bytes are read lowest first, so 0x12 ends up in the low byte.
    EXPECT_EQ(packet_map_start_crc(m), 0x78563412u);
    EXPECT_EQ(m.map_name, "hi"); // ended by the payload
    // Five bytes are too many for the short form and too few for a checksum; they are refused, not
    // read as a short form with a stray byte.
    EXPECT_FALSE(packet_decode(Bytes{1, 0, 0, 0, 0x12}, m));

    PacketChatMessage c{};
    // Named objects, because the decoded text points into the payload and must outlive the call.
    // The 'c' behind the zero must not show up in the text.
    const Bytes terminated{1, 0, 'a', 'b', 0, 'c'}, open{1, 0, 'a', 'b'};
    ASSERT_TRUE(packet_decode(terminated, c));
    EXPECT_EQ(c.text, "ab");
    ASSERT_TRUE(packet_decode(open, c));
    EXPECT_EQ(c.text, "ab");
    EXPECT_FALSE(packet_decode(Bytes{1}, c));
}

TEST(Packets, Conversions) {
    // Wire z 3 becomes height 63 - 3 = 60, and wire y 2 becomes client z.
    PacketVec3 c = packet_position_to_client({1, 2, 3});
    EXPECT_EQ(c.x, 1);
    EXPECT_EQ(c.y, 60);
    EXPECT_EQ(c.z, 2);
    PacketVec3 d = packet_direction_to_client({1, 2, 3});
    EXPECT_EQ(d.y, -3);
    // Passes through client (5, 56, 6); the two conversions must undo each other exactly.
    PacketBlock b = packet_block_to_wire(packet_block_to_client({5, 6, 7}));
    EXPECT_EQ(b.x, 5);
    EXPECT_EQ(b.y, 6);
    EXPECT_EQ(b.z, 7);
    EXPECT_EQ(packet_color_to_client({0x33, 0x22, 0x11}), 0x00332211u);
    // Id 5 stands for two different packets, and the flag picks which one is named.
    EXPECT_STREQ(packet_name(5, true), "PacketSetHp");
    EXPECT_STREQ(packet_name(5, false), "PacketHit");
    EXPECT_STREQ(packet_name(31, false), "PacketMapCached");
    // An id without a name gives an empty string, not null, which EXPECT_STREQ tells apart.
    EXPECT_STREQ(packet_name(35, true), "");
}

} // namespace
