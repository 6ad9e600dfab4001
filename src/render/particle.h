#pragma once
// Debris: a fixed pool of 8192 short-lived coloured cubes and spent shell casings
// that fall, bounce off the voxel world with damping and shrink away within two
// seconds. Updated once per frame, drawn with the world. Main thread only.

#include <array>
#include <cstdint>

#include "render/cull.h"

inline constexpr int PARTICLE_MAX = 8192;
inline constexpr uint8_t PARTICLE_CUBE = 255; // types 0, 1, 2: casing of rifle, SMG, shotgun
inline constexpr int PARTICLE_CUBE_VERTICES = 24;
// The largest picture of a cube (pixels a side) that is drawn as a square point.
inline constexpr int PARTICLE_POINT_MAX = 3;

struct Particle {
    float x, y, z;    // world units, y up
    float vx, vy, vz; // units per second
    float ox, oy, oz; // direction of a casing
    uint8_t type;     // PARTICLE_CUBE or a weapon
    float size;       // edge length
    float created;    // window_time at creation
    float fade;       // window_time of the first update, 0 before it
    uint32_t color;   // R in bits 0-7, G 8-15, B 16-23
    int alive;
};
extern std::array<Particle, PARTICLE_MAX> particles;

// Clears the pool and allocates the drawing arrays; once, at start-up.
void particle_init();
// Up to amount cubes in free slots (fewer when the pool runs out, silently):
// random directions at speed, the vertical part times vertical, sizes in [min, max].
void particle_create(uint32_t color, float x, float y, float z, float speed, float vertical, int amount, float min_size,
                     float max_size);
// A spent casing of weapon (0, 1, 2) leaving position along direction; orientation is
// the shooter's view, along which it is drawn tilted for half a second.
void particle_create_casing(const float position[3], const float orientation[3], const float direction[3],
                            uint8_t weapon);
// The 8 or so cubes of a broken block (count of them, block colour 0x00BBGGRR) and
// the 8 red cubes of a hit: the debris and blood that the game floor asks for.
void particle_debris(uint32_t color, float x, float y, float z, int count);
void particle_blood(float x, float y, float z);
// Moves, bounces and shrinks every particle; dt in seconds.
void particle_update(float dt);
// The same step with an explicit clock (window_time seconds).
void particle_update_at(float dt, float now);
// Draws every particle that can show a pixel (particle_visible): the casings as
// lit models placed on the CPU, all in one call, and all cubes in one call. Model
// matrix current and identity. Needs the GL context.
void particle_render();
// The model matrix of a casing at now (window_time seconds): at its position, along
// its direction, tilted by its vertical part for the first half second.
void particle_casing_matrix(const Particle& p, float now, float out[16]);
// The 24 vertices that particle_render draws for a cube (6 quads, counter-clockwise
// from outside: -Y, +Y, -X, +X, -Z, +Z)
// of a cube of half edge h around (x, y, z).
void particle_cube(float x, float y, float z, float h, float* out);
// The indices (base + corner, corner bit 0 = +x, bit 1 = +y, bit 2 = +z) of the quads
// of the cube of half edge h around (x, y, z) that face the eye, in particle_cube's
// order: at most 3 quads, 12 indices, and none when h is not above 0. Returns the count.
int particle_cube_faces(const float eye[3], float x, float y, float z, float h, uint32_t base, uint32_t* out);
// Whether a solid voxel at height 1 or above touches the cube of edge s around
// (x, y, z): the box-against-map test of the motion. Main thread only.
bool particle_touches_map(float x, float y, float z, float s);
// What a frame's particles are culled against: the clip planes of projection x
// view, and the fog circle around (fog_x, fog_z) beyond which everything is drawn
// in the fog colour over the fog colour (fog_reach 0: no fog); and what decides
// how large a cube looks: the eye, projection x view, and the viewport's half
// width and height in pixels (0: no cube is drawn as a point).
struct ParticleView : CullView {
    float clip[16];
    float half_width, half_height;
    float pixels; // pixels a unit across at an eye distance of one unit
};
// The view of the current matrices and spherical fog, over a viewport of width x
// height pixels (0 x 0: every cube is drawn as its faces).
ParticleView particle_view(int width = 0, int height = 0);
// Whether a cube of half edge h around (x, y, z) can show a pixel of its own:
// not wholly outside the frustum and not wholly beyond the fog circle.
bool particle_visible(const ParticleView& view, float x, float y, float z, float h);
// How a visible cube of half edge h around (x, y, z) is drawn: as a square point of
// 1 ... PARTICLE_POINT_MAX pixels a side, of the area of the cube's picture, where
// that picture is so small; 0: as its faces; -1: not at all, being smaller than a
// pixel and between pixel centres, where its faces would cover none. A point goes
// at `at`: the centre moved h towards the eye, where the faces are.
int particle_point_size(const ParticleView& view, float x, float y, float z, float h, float at[3]);
// How much of a casing's model is drawn: its box (kv6_mesh_box), its faces merged by
// colour alone (kv6_mesh_merged not by normal), or all of its look.
enum class ParticleCasingDetail { BOX, COARSE, FULL };
// A casing whose picture is at most this many pixels long is drawn as its box: its
// shape and colours are lost within the pixel or two anyway.
inline constexpr float PARTICLE_CASING_BOX_PIXELS = 2.0f;
// A casing whose voxels are at most this much of a pixel is drawn coarse: each pixel
// shows one of a voxel's neighbours' shades, which their mean stands for.
inline constexpr float PARTICLE_CASING_COARSE_VOXEL = 0.5f;
// The detail of a casing of the given length (units, its box's diagonal) and voxel size
// (units) at (x, y, z): all of it unless its centre is in front of the eye and its
// picture that small, and always when the view gives no pixel size (multisampled,
// partly covered pixels show a sliver's shape).
ParticleCasingDetail particle_casing_detail(const ParticleView& view, float x, float y, float z, float length,
                                            float voxel);
// Live particles, for tests and benchmarks.
int particle_count();
