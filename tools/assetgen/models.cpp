// The 21 KV6 models. Body parts are 0.1 blocks per voxel, tools and tracers 0.05, casings
// 0.0125, the intel 0.2 and the command post 0.278 (the client's scales). Pivots sit where
// the player drawing hangs each part: head at the neck, torso and legs at their tops (hips),
// arms at the shoulders, tools at the gripping hand. VOX_TEAM cells take the team colour.
#include "models.h"
#include "assetgen.h"
#include "vox.h"

#include <cmath>

namespace {

constexpr uint32_t SKIN = 0xE2B48Eu, SKIN_DARK = 0xC4926Eu, LIPS = 0xA8705Cu, EYE = 0x1E2630u;
constexpr uint32_t HELMET = 0x58643Au, HELMET_DARK = 0x464F2Cu;
constexpr uint32_t BELT = 0x5C4128u, BUCKLE = 0xC8A848u, POUCH = 0x6B6A48u;
constexpr uint32_t TROUSER = 0x4D5338u, TROUSER_DARK = 0x3E4430u, BOOT = 0x2F2720u, SOLE = 0x1C1814u;
constexpr uint32_t METAL = 0x3B3E44u, METAL_LIGHT = 0x62666Eu, METAL_DARK = 0x26282Cu;
constexpr uint32_t WOOD = 0x85552Cu, WOOD_DARK = 0x64401Fu, POLYMER = 0x2C2E33u;
constexpr uint32_t BRASS = 0xC9A445u, BRASS_DARK = 0x9C7C30u, LENS = 0x6FA8C8u;

// Head: 7 wide, 6 tall, 7 deep; face towards +Z, neck pivot at the bottom centre.
VoxGrid make_head() {
    VoxGrid g = vox_grid(7, 6, 7, 3.5f, 0.0f, 3.5f);
    vox_box(g, 2, 0, 2, 4, 0, 4, SKIN_DARK); // neck and jaw
    vox_box(g, 1, 1, 1, 5, 3, 5, SKIN);      // face and skull
    vox_set(g, 0, 2, 3, SKIN_DARK);          // ears
    vox_set(g, 6, 2, 3, SKIN_DARK);
    vox_box(g, 1, 1, 5, 5, 1, 5, SKIN_DARK); // chin shadow
    vox_set(g, 3, 1, 5, LIPS);
    vox_set(g, 2, 2, 5, EYE);
    vox_set(g, 4, 2, 5, EYE);
    vox_set(g, 3, 2, 6, SKIN_DARK);            // nose
    vox_box(g, 1, 3, 1, 5, 3, 4, HELMET_DARK); // helmet skirt over the back and sides
    vox_box(g, 0, 4, 0, 6, 4, 6, HELMET);      // brim
    vox_set(g, 0, 4, 0, VOX_EMPTY);
    vox_set(g, 6, 4, 0, VOX_EMPTY);
    vox_set(g, 0, 4, 6, VOX_EMPTY);
    vox_set(g, 6, 4, 6, VOX_EMPTY);
    for (int i = 0; i < 7; i++) { // team band round the brim, visor stays olive
        vox_set(g, 0, 4, i, VOX_TEAM);
        vox_set(g, 6, 4, i, VOX_TEAM);
        vox_set(g, i, 4, 0, VOX_TEAM);
    }
    vox_set(g, 0, 4, 0, VOX_EMPTY);
    vox_set(g, 6, 4, 0, VOX_EMPTY);
    vox_set(g, 0, 4, 6, VOX_EMPTY);
    vox_set(g, 6, 4, 6, VOX_EMPTY);
    vox_box(g, 1, 5, 1, 5, 5, 5, HELMET); // dome
    vox_box(g, 2, 5, 2, 4, 5, 4, vox_shade(HELMET, 1.12f));
    vox_grain(g, 11, 0.05f);
    return g;
}

// Shirt (team colour) with belt and webbing; row y is shifted forward by lean(y) cells.
template <typename Lean>
void paint_torso(VoxGrid& g, int h, Lean lean) {
    for (int y = 0; y < h; y++) {
        int z0 = lean(y);
        vox_box(g, 0, y, z0, 7, y, z0 + 3, VOX_TEAM);
        if (y < 2)
            vox_box(g, 0, y, z0, 7, y, z0 + 3, BELT);
        else {
            vox_set(g, 2, y, z0 + 3, BELT); // webbing straps, front and back
            vox_set(g, 5, y, z0 + 3, BELT);
            vox_set(g, 2, y, z0, BELT);
            vox_set(g, 5, y, z0, BELT);
        }
        if (y == h - 1) { // sloped shoulders, open collar
            vox_box(g, 0, y, z0, 0, y, z0 + 3, VOX_EMPTY);
            vox_box(g, 7, y, z0, 7, y, z0 + 3, VOX_EMPTY);
            vox_set(g, 3, y, z0 + 3, SKIN_DARK);
            vox_set(g, 4, y, z0 + 3, SKIN_DARK);
        }
    }
    int zf = lean(0) + 3;
    vox_set(g, 3, 0, zf, BUCKLE);
    vox_set(g, 4, 0, zf, BUCKLE);
    vox_set(g, 3, 1, zf, BUCKLE);
    vox_set(g, 4, 1, zf, BUCKLE);
    vox_box(g, 0, 1, zf, 1, 2, zf, POUCH); // pouches on the belt
    vox_box(g, 6, 1, zf, 7, 2, zf, POUCH);
    vox_grain(g, 12, 0.04f);
}

// Standing torso: 8 wide, 9 tall, 4 deep; pivot at the top centre.
VoxGrid make_torso() {
    VoxGrid g = vox_grid(8, 9, 4, 4.0f, 9.0f, 2.0f);
    paint_torso(g, 9, [](int) { return 0; });
    return g;
}

// Crouched torso: 8 tall, leaning forward so that its bottom (the hips) ends 6 cells behind
// the top centre, where the crouched legs are hung.
VoxGrid make_torso_crouched() {
    VoxGrid g = vox_grid(8, 8, 10, 4.0f, 8.0f, 8.0f);
    paint_torso(g, 8, [](int y) { return int(std::lround(float(y) * 6.0f / 7.0f)); });
    return g;
}

// Standing leg: 3 wide, 12 tall; trousers and a boot whose toe points forward.
VoxGrid make_leg() {
    VoxGrid g = vox_grid(3, 12, 5, 1.5f, 12.0f, 2.0f);
    vox_box(g, 0, 2, 0, 2, 11, 3, TROUSER);
    vox_box(g, 0, 6, 3, 2, 7, 3, TROUSER_DARK); // knee pad
    vox_box(g, 0, 2, 0, 2, 2, 3, TROUSER_DARK); // boot cuff
    vox_box(g, 0, 0, 0, 2, 1, 4, BOOT);
    vox_box(g, 0, 0, 0, 2, 0, 4, SOLE);
    vox_grain(g, 13, 0.04f);
    return g;
}

// Crouched leg: thigh forward from the hip, shin down to the boot.
VoxGrid make_leg_crouched() {
    VoxGrid g = vox_grid(3, 7, 8, 1.5f, 7.0f, 1.5f);
    vox_box(g, 0, 4, 0, 2, 6, 6, TROUSER);
    vox_box(g, 0, 2, 4, 2, 3, 6, TROUSER);
    vox_box(g, 0, 4, 6, 2, 5, 6, TROUSER_DARK); // knee pad
    vox_box(g, 0, 0, 4, 2, 1, 7, BOOT);
    vox_box(g, 0, 0, 4, 2, 0, 7, SOLE);
    vox_grain(g, 14, 0.04f);
    return g;
}

// Arms: both reach forward from the shoulders (pivot) to the tool, which hangs 0.34 to the
// right (-X) and 1.0 in front; the left hand comes in under the fore-end.
VoxGrid make_arms() {
    VoxGrid g = vox_grid(8, 2, 12, 4.0f, 1.0f, 0.0f);
    for (int z = 0; z <= 10; z++) {
        uint32_t c = z >= 9 ? SKIN : VOX_TEAM;
        vox_box(g, 0, 0, z, 1, 1, z, c);
    }
    for (int z = 0; z <= 11; z++) {
        float t = float(z) / 11.0f;
        int x = int(std::lround(6.0f - t * 4.5f));
        uint32_t c = z >= 10 ? SKIN : VOX_TEAM;
        vox_box(g, x, 0, z, x + 1, 1, z, c);
    }
    vox_box(g, 0, 0, 8, 1, 1, 8, BELT); // cuffs
    vox_grain(g, 15, 0.04f);
    return g;
}

// Copies src into dst with its cell (0, 0, 0) at (ox, oy, oz).
void blit(VoxGrid& dst, const VoxGrid& src, int ox, int oy, int oz) {
    for (int y = 0; y < src.sy; y++)
        for (int z = 0; z < src.sz; z++)
            for (int x = 0; x < src.sx; x++) {
                uint32_t c = vox_get(src, x, y, z);
                if (c != VOX_EMPTY)
                    vox_set(dst, x + ox, y + oy, z + oz, c);
            }
}

// Dead body: the standing figure with arms at its sides, laid on its back (face up, head +Z).
VoxGrid make_dead() {
    VoxGrid stand = vox_grid(10, 27, 7, 0, 0, 0);
    VoxGrid leg = make_leg(), torso = make_torso(), head = make_head();
    blit(stand, leg, 1, 0, 1);
    blit(stand, leg, 6, 0, 1);
    blit(stand, torso, 1, 12, 1);
    blit(stand, head, 1, 21, 0);
    for (int y = 13; y <= 19; y++) { // arms hanging at the sides
        uint32_t c = y <= 14 ? SKIN : VOX_TEAM;
        vox_box(stand, 0, y, 2, 0, y, 3, c);
        vox_box(stand, 9, y, 2, 9, y, 3, c);
    }
    // Lay down: standing (x, y, z) -> (x, z, y); the back (z = 0) rests on the ground.
    VoxGrid g = vox_grid(10, 7, 27, 5.0f, 2.5f, 13.5f);
    for (int y = 0; y < stand.sy; y++)
        for (int z = 0; z < stand.sz; z++)
            for (int x = 0; x < stand.sx; x++)
                vox_set(g, x, z, y, vox_get(stand, x, y, z));
    return g;
}

// Intel: a team-coloured briefcase with a white emblem; pivot at the bottom centre, 8 wide
// so that it sits centred on a carrier's back.
VoxGrid make_intel() {
    VoxGrid g = vox_grid(8, 7, 3, 4.0f, 0.0f, 1.5f);
    vox_box(g, 0, 0, 0, 7, 4, 2, VOX_TEAM);
    for (int x : {0, 7})
        for (int y : {0, 4})
            vox_box(g, x, y, 0, x, y, 2, METAL_LIGHT); // corner guards
    vox_box(g, 1, 3, 2, 1, 3, 2, BRASS);               // clasps
    vox_box(g, 6, 3, 2, 6, 3, 2, BRASS);
    vox_box(g, 1, 3, 0, 1, 3, 0, BRASS);
    vox_box(g, 6, 3, 0, 6, 3, 0, BRASS);
    for (int z : {0, 2}) { // emblem, front and back
        vox_box(g, 3, 1, z, 4, 2, z, 0xF2F2EEu);
    }
    vox_set(g, 2, 5, 1, BELT); // handle
    vox_set(g, 5, 5, 1, BELT);
    vox_box(g, 2, 6, 1, 5, 6, 1, BELT);
    return g;
}

// Command post: a plinth with a team stripe, a mast and a team flag; pivot at the bottom centre.
VoxGrid make_cp() {
    VoxGrid g = vox_grid(7, 10, 7, 3.5f, 0.0f, 3.5f);
    vox_box(g, 0, 0, 0, 6, 1, 6, METAL);
    vox_box(g, 1, 2, 1, 5, 2, 5, METAL_LIGHT);
    vox_box(g, 0, 1, 0, 6, 1, 6, VOX_TEAM);
    vox_box(g, 1, 1, 1, 5, 1, 5, METAL);
    vox_box(g, 3, 3, 3, 3, 9, 3, METAL_LIGHT); // mast
    vox_set(g, 3, 9, 3, BRASS);
    vox_box(g, 4, 6, 3, 6, 8, 3, VOX_TEAM); // flag
    vox_set(g, 6, 6, 3, VOX_EMPTY);
    vox_box(g, 2, 3, 2, 4, 3, 4, METAL); // mast foot
    vox_set(g, 3, 3, 3, METAL_LIGHT);
    return g;
}

// Rounded shading for a long part (top edge lighter, bottom darker) and a light grain, with
// the wood grain running along the part.
void long_shade(VoxGrid& g, uint32_t seed) {
    VoxGrid src = g;
    vox_paint(g, [&](int x, int y, int z, uint32_t c) {
        bool top = vox_get(src, x, y + 1, z) == VOX_EMPTY, bottom = vox_get(src, x, y - 1, z) == VOX_EMPTY;
        bool wood = c == WOOD || c == WOOD_DARK;
        float grain = float(asset_hash(seed, uint32_t(x), uint32_t(y + (wood ? 0 : z * 7))) % 100) / 100.0f;
        return vox_shade(c, (top ? 1.12f : bottom ? 0.85f : 1.0f) * (1.0f + (grain - 0.5f) * (wood ? 0.16f : 0.06f)));
    });
}

// Rifle: wooden stock and handguard, steel receiver with a short scope; 30 cells (1.5 blocks).
VoxGrid make_semi() {
    VoxGrid g = vox_grid(3, 7, 30, 1.5f, 2.5f, 11.0f);
    vox_box(g, 0, 0, 0, 2, 4, 2, WOOD);      // butt
    vox_box(g, 0, 0, 0, 2, 4, 0, WOOD_DARK); // butt plate
    vox_box(g, 0, 1, 3, 2, 4, 5, WOOD);
    vox_box(g, 1, 2, 6, 1, 4, 8, WOOD);         // wrist
    vox_box(g, 0, 2, 9, 2, 5, 15, METAL);       // receiver
    vox_box(g, 1, 0, 11, 1, 1, 12, METAL_DARK); // trigger guard
    vox_set(g, 1, 1, 13, METAL_DARK);
    vox_box(g, 0, 2, 16, 2, 4, 23, WOOD); // handguard
    vox_box(g, 0, 2, 19, 2, 2, 19, WOOD_DARK);
    vox_box(g, 1, 5, 16, 1, 5, 29, METAL_DARK); // barrel
    vox_box(g, 1, 4, 24, 1, 4, 27, METAL);
    vox_set(g, 1, 6, 28, METAL_DARK);          // front sight
    vox_box(g, 1, 6, 9, 1, 6, 15, METAL_DARK); // scope
    vox_set(g, 1, 6, 9, LENS);
    vox_set(g, 1, 6, 15, LENS);
    long_shade(g, 21);
    return g;
}

// Submachine gun: folding wire stock, box receiver, long magazine below; 20 cells.
VoxGrid make_smg() {
    VoxGrid g = vox_grid(3, 8, 20, 1.5f, 3.5f, 8.0f);
    vox_box(g, 1, 1, 0, 1, 5, 0, METAL_DARK);  // butt plate
    vox_box(g, 1, 5, 1, 1, 5, 5, METAL_LIGHT); // wire stock
    vox_box(g, 1, 2, 1, 1, 2, 2, METAL_LIGHT);
    vox_box(g, 0, 3, 6, 2, 6, 14, METAL); // receiver
    vox_box(g, 0, 6, 6, 2, 6, 14, METAL_DARK);
    vox_box(g, 1, 0, 7, 1, 2, 8, POLYMER);      // grip
    vox_box(g, 1, 0, 11, 1, 2, 12, METAL_DARK); // magazine
    vox_set(g, 1, 0, 13, METAL_DARK);
    vox_box(g, 0, 4, 15, 2, 6, 17, METAL_DARK); // barrel shroud
    vox_box(g, 1, 5, 18, 1, 5, 19, METAL_DARK); // muzzle
    vox_set(g, 1, 7, 7, METAL_LIGHT);           // sights
    vox_set(g, 1, 7, 16, METAL_LIGHT);
    long_shade(g, 22);
    return g;
}

// Pump shotgun: wooden stock and pump, barrel over a magazine tube; 30 cells.
VoxGrid make_shotgun() {
    VoxGrid g = vox_grid(3, 7, 30, 1.5f, 2.5f, 11.0f);
    vox_box(g, 0, 0, 0, 2, 4, 2, WOOD_DARK);
    vox_box(g, 0, 1, 3, 2, 4, 5, WOOD_DARK);
    vox_box(g, 1, 2, 6, 1, 4, 8, WOOD_DARK);
    vox_box(g, 0, 2, 9, 2, 5, 15, METAL_DARK);   // receiver
    vox_box(g, 0, 4, 12, 0, 4, 13, METAL_LIGHT); // ejection port
    vox_box(g, 1, 0, 11, 1, 1, 12, METAL);
    vox_set(g, 1, 1, 13, METAL);
    vox_box(g, 1, 5, 16, 1, 5, 29, METAL);      // barrel
    vox_box(g, 1, 4, 16, 1, 4, 26, METAL_DARK); // magazine tube
    vox_box(g, 0, 3, 17, 2, 4, 23, WOOD);       // pump
    vox_box(g, 0, 3, 18, 2, 3, 18, WOOD_DARK);
    vox_box(g, 0, 3, 20, 2, 3, 20, WOOD_DARK);
    vox_box(g, 0, 3, 22, 2, 3, 22, WOOD_DARK);
    vox_set(g, 1, 6, 29, BRASS); // bead sight
    long_shade(g, 23);
    return g;
}

// Spade: D-grip and ash shaft, steel collar and a slightly cupped pointed blade.
VoxGrid make_spade() {
    VoxGrid g = vox_grid(7, 3, 26, 3.5f, 1.5f, 6.0f);
    vox_box(g, 2, 1, 0, 4, 1, 0, WOOD_DARK); // D-grip
    vox_box(g, 2, 1, 1, 2, 1, 2, WOOD_DARK);
    vox_box(g, 4, 1, 1, 4, 1, 2, WOOD_DARK);
    vox_box(g, 3, 1, 3, 3, 1, 15, WOOD);         // shaft
    vox_box(g, 3, 1, 16, 3, 1, 17, METAL_LIGHT); // collar
    vox_box(g, 2, 1, 17, 4, 1, 17, METAL);
    vox_box(g, 0, 1, 18, 6, 1, 23, METAL_LIGHT); // blade
    vox_box(g, 1, 1, 24, 5, 1, 24, METAL_LIGHT);
    vox_box(g, 2, 1, 25, 4, 1, 25, METAL_LIGHT);
    vox_box(g, 0, 2, 18, 0, 2, 22, METAL); // raised edges
    vox_box(g, 6, 2, 18, 6, 2, 22, METAL);
    vox_box(g, 3, 0, 18, 3, 0, 21, METAL); // spine under the blade
    return g;
}

// Held block: a bevelled grey cube; the client tints it with the block colour (base 111 is
// full brightness after the tint gain).
VoxGrid make_block() {
    VoxGrid g = vox_grid(8, 8, 8, 4.0f, 4.0f, 4.0f);
    vox_box(g, 0, 0, 0, 7, 7, 7, 0x6F6F6Fu);
    vox_paint(g, [](int x, int y, int z, uint32_t) {
        int edges = (x == 0 || x == 7) + (y == 0 || y == 7) + (z == 0 || z == 7);
        return edges >= 2 ? 0x5E5E5Eu : 0x6F6F6Fu;
    });
    return g;
}

// Grenade: grooved olive body with fuse, lever and ring.
VoxGrid make_grenade() {
    VoxGrid g = vox_grid(5, 8, 5, 2.5f, 3.5f, 2.5f);
    vox_ellipsoid(g, 2.5f, 3.0f, 2.5f, 2.5f, 3.0f, 2.5f, 0x56613Au);
    vox_paint(g, [](int x, int y, int z, uint32_t c) {
        bool groove = (y % 2 == 0) || ((x + z) % 2 == 0 && y > 0 && y < 5);
        return groove ? vox_shade(c, 0.78f) : c;
    });
    vox_box(g, 2, 6, 2, 2, 6, 2, METAL_LIGHT); // fuse
    vox_box(g, 2, 7, 1, 2, 7, 2, METAL_LIGHT); // lever
    vox_box(g, 2, 6, 0, 2, 6, 0, METAL_LIGHT);
    vox_box(g, 3, 6, 3, 4, 6, 3, BRASS); // pin ring
    vox_set(g, 4, 7, 3, BRASS);
    return g;
}

// Tracer: a glowing streak along +Z, white-hot at the head fading to orange at the tail.
VoxGrid make_tracer(int len, uint32_t head, uint32_t tail) {
    VoxGrid g = vox_grid(2, 2, len, 1.0f, 1.0f, float(len) * 0.5f);
    for (int z = 0; z < len; z++) {
        float t = float(z) / float(len - 1);
        auto mix = [&](int s) {
            return uint32_t(float((tail >> s) & 255) * (1 - t) + float((head >> s) & 255) * t + 0.5f);
        };
        vox_box(g, 0, 0, z, 1, 1, z, mix(16) << 16 | mix(8) << 8 | mix(0));
    }
    return g;
}

// Brass cartridge case along +Z with a bottle neck; base at z = 0.
VoxGrid make_casing(int r2, int len, int neck) {
    float r = float(r2) * 0.5f;
    VoxGrid g = vox_grid(r2, r2, len, r, r, float(len) * 0.5f);
    vox_cylinder_z(g, r, r, r, 0, len - neck - 1, BRASS);
    if (neck)
        vox_cylinder_z(g, r, r, r * 0.55f, len - neck, len - 1, BRASS);
    vox_cylinder_z(g, r, r, r, 0, 0, BRASS_DARK);
    return g;
}

// Shotgun shell: red hull on a brass head.
VoxGrid make_shell() {
    VoxGrid g = vox_grid(6, 6, 14, 3.0f, 3.0f, 7.0f);
    vox_cylinder_z(g, 3, 3, 3.0f, 4, 13, 0xB22A22u);
    vox_cylinder_z(g, 3, 3, 3.0f, 0, 3, BRASS);
    vox_cylinder_z(g, 3, 3, 3.0f, 0, 0, BRASS_DARK);
    vox_cylinder_z(g, 3, 3, 1.5f, 13, 13, 0x8A1E18u);
    return g;
}

} // namespace

const std::vector<ModelDef>& model_defs() {
    static const std::vector<ModelDef> defs = [] {
        std::vector<ModelDef> d;
        d.push_back({"kv6/playerdead.kv6", 0.1f, make_dead()});
        d.push_back({"kv6/playerhead.kv6", 0.1f, make_head()});
        d.push_back({"kv6/playertorso.kv6", 0.1f, make_torso()});
        d.push_back({"kv6/playertorsoc.kv6", 0.1f, make_torso_crouched()});
        d.push_back({"kv6/playerarms.kv6", 0.1f, make_arms()});
        d.push_back({"kv6/playerleg.kv6", 0.1f, make_leg()});
        d.push_back({"kv6/playerlegc.kv6", 0.1f, make_leg_crouched()});
        d.push_back({"kv6/intel.kv6", 0.2f, make_intel()});
        d.push_back({"kv6/cp.kv6", 0.278f, make_cp()});
        d.push_back({"kv6/semi.kv6", 0.05f, make_semi()});
        d.push_back({"kv6/smg.kv6", 0.05f, make_smg()});
        d.push_back({"kv6/shotgun.kv6", 0.05f, make_shotgun()});
        d.push_back({"kv6/spade.kv6", 0.05f, make_spade()});
        d.push_back({"kv6/block.kv6", 0.05f, make_block()});
        d.push_back({"kv6/grenade.kv6", 0.05f, make_grenade()});
        d.push_back({"kv6/semitracer.kv6", 0.05f, make_tracer(16, 0xFFF6C8u, 0xD86A14u)});
        d.push_back({"kv6/smgtracer.kv6", 0.05f, make_tracer(12, 0xFFEE98u, 0xE07818u)});
        d.push_back({"kv6/shotguntracer.kv6", 0.05f, make_tracer(8, 0xFFFFE0u, 0xE8A040u)});
        d.push_back({"kv6/semicasing.kv6", 0.0125f, make_casing(4, 14, 4)});
        d.push_back({"kv6/smgcasing.kv6", 0.0125f, make_casing(4, 9, 0)});
        d.push_back({"kv6/shotguncasing.kv6", 0.0125f, make_shell()});
        return d;
    }();
    return defs;
}

const VoxGrid& model_grid(const std::string& path) {
    for (const ModelDef& m : model_defs())
        if (m.path == path)
            return m.grid;
    static const VoxGrid none;
    return none;
}

void assetgen_models(AssetList& out) {
    for (const ModelDef& m : model_defs())
        out.push_back({m.path, kv6_encode(m.grid)});
}
