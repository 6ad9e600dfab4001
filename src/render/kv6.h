#pragma once
// KV6 voxel models: the fixed set of 21 files read at start-up, meshed into
// coloured quads with per-voxel normals on first draw (one mesh per team
// slot: black voxels take the team's colour), drawn lit by GL light 0.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/glx.h"
#include "sim/aabb.h"

constexpr int KV6_MODEL_COUNT = 21;
constexpr int KV6_TEAM_MODEL_COUNT = 9; // model_playerdead ... model_cp carry team colours
constexpr int KV6_MAX_SIZE = 1024;      // largest accepted size on any axis
constexpr int KV6_MAX_VOXELS = 1 << 20; // largest accepted voxel count (meshes take 288 bytes a voxel)

// Face bits of a voxel as stored in the file.
constexpr uint8_t KV6_FACE_TOP = 0x10;    // file -z, model +Y
constexpr uint8_t KV6_FACE_BOTTOM = 0x20; // file +z, model -Y
constexpr uint8_t KV6_FACE_NEG_Y = 0x04;  // model -Z
constexpr uint8_t KV6_FACE_POS_Y = 0x08;  // model +Z
constexpr uint8_t KV6_FACE_NEG_X = 0x01;  // model -X
constexpr uint8_t KV6_FACE_POS_X = 0x02;  // model +X

struct Kv6Voxel {
    uint16_t x, y;
    int16_t z; // grows upwards: size z - 1 - file z
    uint8_t visfaces;
    uint32_t color; // low 24 bits 0xRRGGBB, top 8 bits the normal index
};

struct Kv6Model {
    uint16_t xsiz, ysiz, zsiz;
    float xpiv, ypiv, zpiv; // zpiv is size z - file pivot z, to match the flipped z
    uint8_t has_display;    // meshes built
    uint8_t colorize;       // keeps its arrays and is re-tinted at every draw
    GlxDisplayList display_list[3];
    Kv6Voxel* voxels; // owned, voxel_count entries
    int voxel_count;
    float scale;            // world units per voxel
    uint8_t* colors;        // building only, kept for a colorize model: 2 x size x 4 bytes
    float* vertices;        // size x 3 floats
    int8_t* normals;        // size x 3 bytes
    int size;               // vertices of a colorize model
    float red, green, blue; // tint of a colorize model, 0 ... 1
};

extern Kv6Model model_playerdead, model_playerhead, model_playertorso, model_playertorsoc, model_playerarms,
    model_playerleg, model_playerlegc, model_intel, model_cp, model_semi, model_smg, model_shotgun, model_spade,
    model_block, model_grenade, model_semi_tracer, model_smg_tracer, model_shotgun_tracer, model_semi_casing,
    model_smg_casing, model_shotgun_casing;

// 256 unit normals indexed by a voxel's normal index; entry 255 is (0, 0, 1).
extern const float kv6_normals[256][3];

// Loads the 21 model files in order; a missing file ends the program.
void kv6_init();
// Parses KV6 bytes into sizes, pivots and voxels (scale and flags untouched).
// A file that is short, oversized or whose column counts do not match its
// voxels is refused with one line "Could not load model <name>: <reason>",
// leaving the model empty; returns false then.
bool kv6_load(Kv6Model* model, const uint8_t* bytes, size_t size, const char* name = "model");
// kv6_load of a file (its path names it in the line): a missing file ends the
// program, a corrupt one leaves the model empty with the line.
bool kv6_load_file(Kv6Model* model, const char* path);
// Frees the voxels, meshes and arrays; sizes become 0.
void kv6_clear(Kv6Model* model);

// Builds the quads of one team slot (0, 1: black voxels in team colour x 0.75;
// 2: black stays black) for a model. Arrays hold voxel_count x 24 vertices:
// vertices 3 floats, colors 4 bytes, normals 3 bytes. Returns the vertex count.
int kv6_mesh(const Kv6Model* model, int slot, const uint8_t team_colors[2][3], float* vertices, uint8_t* colors,
             int8_t* normals);
// One slot's quads of a model kept in memory, in kv6_mesh's layout: for a caller
// that places many copies itself and draws them in one call.
struct Kv6Mesh {
    std::vector<float> vertices; // 3 a vertex, model space
    std::vector<uint8_t> colors; // 4 a vertex
    std::vector<int8_t> normals; // 3 a vertex
    std::vector<uint8_t> faces;  // a quad's face in meshing order: +Y, -Y, -Z, +Z, -X, +X
    int size = 0;                // vertices
};
// The faces of kv6_mesh with neighbours merged: faces of one direction in one plane
// with the same colour and normal join into rectangles, which lighting draws as
// the faces they cover (the light depends on colour and normal only). Not by_normal:
// faces of the same colour join whatever their normals, each rectangle lit by their
// mean, for a model so far away that a voxel is under half a pixel.
Kv6Mesh kv6_mesh_merged(const Kv6Model* model, int slot, const uint8_t team_colors[2][3], bool by_normal = true);
// The box around a mesh as at most six quads, each side with the colour and normal
// of the mesh's largest quad that looks its way (none: no such side): the mesh
// seen from so far that its shape is lost within a pixel or two.
Kv6Mesh kv6_mesh_box(const Kv6Mesh& mesh);
// Tints a colorize model's kept base colours into its draw colours.
void kv6_colorize(Kv6Model* model);

// Draws with the caller's uploaded model matrix; team selects slot team mod 3.
// The first call (and the first after kv6_rebuild) builds the meshes and draws nothing.
void kv6_render(Kv6Model* model, unsigned char team);
// Draws count vertices of quads from client arrays under the uploaded matrix, lit
// as kv6_render lights its models: 3 floats of position, 4 bytes of colour and 3
// floats of normal (of any length) a vertex, each array stride bytes apart.
void kv6_render_arrays(int count, int stride, const float* vertices, const uint8_t* colors, const float* normals);
// Light factor 0.5 x sunlight at a map position, 0.5 when any coordinate is negative.
float kv6_light(int x, int y, int z);
// Sets GL light 0's ambient and diffuse colour from kv6_light.
void kv6_calclight(int x, int y, int z);
// Whether the ray hits the box around the model's corners under the current matrix.
bool kv6_intersection(const Kv6Model* model, const Ray* ray);
// Drops the meshes so that the next kv6_render builds them again.
void kv6_rebuild(Kv6Model* model);
// kv6_rebuild of the nine team-coloured models (after the team colours change).
void kv6_rebuild_all();
// The two teams' colours (red, green, blue) for the team models; rebuilds them.
void kv6_set_team_colors(const uint8_t colors[2][3]);
extern uint8_t kv6_team_colors[2][3];
