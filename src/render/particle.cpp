// Debris and casings: the pool, their motion against the map, and their drawing.
#include "render/particle.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "render/glx.h"
#include "render/kv6.h"
#include "render/matrix.h"
#include "render/window.h"
#include "world/map.h"

std::array<Particle, PARTICLE_MAX> particles{};

namespace {

constexpr float PARTICLE_GRAVITY = -32.0f; // units per second squared
constexpr float PARTICLE_LIFETIME = 2.0f;  // seconds from full size to nothing
constexpr float PARTICLE_BOUNCE = -0.6f;
constexpr int CUBE_CORNERS = 8;
constexpr int CUBE_FLOATS = CUBE_CORNERS * 3;
// A casing model lies within this of its position (units).
constexpr float CASING_REACH = 0.5f;

// A cube is drawn from its 8 corners through the indices of the faces that look
// towards the eye (at most 3): the quads back-face culling would keep of its 24
// separate vertices, with a fraction of the work for a software rasteriser.
// A vertex of the drawing arrays: position and colour side by side, 4 colour bytes
// to a vertex, which the driver fetches faster than separate arrays or 3 bytes.
struct ParticleVertex {
    float x, y, z;
    uint8_t rgba[4];
};
ParticleVertex* cube_vertices = nullptr; // PARTICLE_MAX cubes of 8 corners
uint32_t* particle_indices = nullptr;    // up to PARTICLE_MAX x 12, written per frame
// A cube whose picture is a pixel or three across is one point instead: a tenth of
// its faces' cost. Bucket n - 1 of PARTICLE_MAX slots holds the points of side n.
ParticleVertex* point_vertices = nullptr; // PARTICLE_POINT_MAX x PARTICLE_MAX

// Casings are drawn together in one call of lit quads: each model's mesh placed on the CPU,
// since a draw call of its own (matrix, lighting, buffers) costs the software rasteriser
// far more than the few hundred vertices of a casing.
struct CasingVertex {
    float x, y, z;
    float nx, ny, nz; // the voxel's normal turned with the casing; GL makes it unit
    uint8_t rgba[4];
};
constexpr int CASING_BATCH = 1 << 15;    // vertices sent in one call at most
CasingVertex* casing_vertices = nullptr; // CASING_BATCH, written per frame
// The slot-0 meshes of the three casing models by ParticleCasingDetail (box, faces merged
// whatever their normals, faces merged by normal), with the length of each box's diagonal
// (units) and the models' voxel size; made on the first draw after particle_init.
std::array<std::array<Kv6Mesh, 3>, 3> casing_meshes;
std::array<float, 3> casing_lengths, casing_voxels;
bool casing_meshed = false;

// Corner c of a cube has bit 0 = +x, bit 1 = +y, bit 2 = +z; the quads of particle_cube.
constexpr uint8_t cube_quads[PARTICLE_CUBE_VERTICES] = {
    0, 1, 5, 4, // -Y
    2, 6, 7, 3, // +Y
    0, 4, 6, 2, // -X
    1, 3, 7, 5, // +X
    0, 2, 3, 1, // -Z
    4, 5, 7, 6, // +Z
};

// The effects' generator draws 0 ... 32767, whatever RAND_MAX is here.
float rand15() { return static_cast<float>(rand() & 0x7FFF); }
void cube_corners(float x, float y, float z, float h, float* v) {
    for (int c = 0; c < CUBE_CORNERS; c++) {
        v[c * 3 + 0] = (c & 1) ? x + h : x - h;
        v[c * 3 + 1] = (c & 2) ? y + h : y - h;
        v[c * 3 + 2] = (c & 4) ? z + h : z - h;
    }
}

float rand_unit() { return rand15() / 32767.0f; }

// Shrinks linearly from the first update on.
float faded_size(const Particle& p, float now) { return p.size * (1.0f - (now - p.fade) / PARTICLE_LIFETIME); }

Particle* free_slot(int& from) {
    for (; from < PARTICLE_MAX; from++)
        if (!particles[from].alive)
            return &particles[from++];
    return nullptr;
}

} // namespace

// Voxel range [lo, hi] that a box side from a to b touches (faces count), clamped to
// [0, size - 1]; empty when lo > hi. NaN and far values are clamped before converting.
static void touched_range(float a, float b, int first, int size, int& lo, int& hi) {
    const float l = std::ceil(a - 1.0f), h = std::floor(b);
    lo = l >= static_cast<float>(first) ? (l < static_cast<float>(size) ? static_cast<int>(l) : size) : first;
    hi = h < static_cast<float>(size - 1) ? (h >= 0.0f ? static_cast<int>(h) : -1) : size - 1;
    if (!(a == a) || !(b == b)) // NaN touches nothing
        hi = lo - 1;
}

// Whether a solid voxel at height 1 or above touches the box from lo to hi, reading
// the store without its column locks: the main thread is the only writer, so its own
// reads race with nothing, and a full pool makes a quarter of a million reads a frame.
static bool box_touches_map(const float lo[3], const float hi[3]) {
    int x0, x1, y0, y1, z0, z1;
    touched_range(lo[0], hi[0], 0, map_size_x, x0, x1);
    touched_range(lo[1], hi[1], 1, map_size_y, y0, y1);
    touched_range(lo[2], hi[2], 0, map_size_z, z0, z1);
    for (int k = y0; k <= y1; k++)
        for (int j = z0; j <= z1; j++)
            for (int i = x0; i <= x1; i++)
                if (map_colors[map_index(i, k, j)] != MAP_EMPTY)
                    return true;
    return false;
}

// The sides of the box of edge s around (x, y, z), computed as aabb_set_center does.
static void box_sides(float x, float y, float z, float s, float lo[3], float hi[3]) {
    const float c[3] = {x, y, z};
    for (int a = 0; a < 3; a++) {
        lo[a] = c[a] - s / 2;
        hi[a] = lo[a] + s;
    }
}

// least and most take in v.
static void widen(float& least, float& most, float v) {
    least = v < least ? v : least;
    most = v > most ? v : most;
}

// The box test of aabb_intersection_terrain with lowest level 1.
bool particle_touches_map(float x, float y, float z, float s) {
    float lo[3], hi[3];
    box_sides(x, y, z, s, lo, hi);
    return box_touches_map(lo, hi);
}

void particle_init() {
    for (Particle& p : particles)
        p = Particle{};
    if (!cube_vertices) {
        cube_vertices = static_cast<ParticleVertex*>(malloc(sizeof(ParticleVertex) * PARTICLE_MAX * CUBE_CORNERS));
        CHECK_ALLOCATION(cube_vertices);
    }
    if (!particle_indices) {
        particle_indices = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * PARTICLE_MAX * 12));
        CHECK_ALLOCATION(particle_indices);
    }
    if (!casing_vertices) {
        casing_vertices = static_cast<CasingVertex*>(malloc(sizeof(CasingVertex) * CASING_BATCH));
        CHECK_ALLOCATION(casing_vertices);
    }
    casing_meshed = false;
    if (!point_vertices) {
        point_vertices =
            static_cast<ParticleVertex*>(malloc(sizeof(ParticleVertex) * PARTICLE_POINT_MAX * PARTICLE_MAX));
        CHECK_ALLOCATION(point_vertices);
    }
}

void particle_create(uint32_t color, float x, float y, float z, float speed, float vertical, int amount, float min_size,
                     float max_size) {
    const float now = static_cast<float>(window_time());
    int from = 0;
    for (int made = 0; made < amount; made++) {
        Particle* p = free_slot(from);
        if (!p)
            return;
        p->size = min_size + rand_unit() * (max_size - min_size);
        p->x = x;
        p->y = y;
        p->z = z;
        float d[3];
        for (float& c : d)
            c = rand15() * 2.0f / 32767.0f - 1.0f;
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len == 0.0f) {
            d[1] = 1.0f; // all three draws at the middle: straight up
            len = 1.0f;
        }
        p->vx = d[0] / len * speed;
        p->vy = d[1] / len * speed * vertical;
        p->vz = d[2] / len * speed;
        p->created = now;
        p->fade = 0.0f;
        p->color = color;
        p->type = PARTICLE_CUBE;
        p->alive = 1;
    }
}

void particle_create_casing(const float position[3], const float orientation[3], const float direction[3],
                            uint8_t weapon) {
    int from = 0;
    Particle* p = free_slot(from);
    if (!p)
        return;
    p->size = 0.1f;
    p->x = position[0];
    p->y = position[1];
    p->z = position[2];
    p->ox = orientation[0];
    p->oy = orientation[1];
    p->oz = orientation[2];
    p->vx = direction[0] * 3.5f;
    p->vy = direction[1] * 3.5f;
    p->vz = direction[2] * 3.5f;
    p->created = static_cast<float>(window_time());
    p->fade = 0.0f;
    p->color = 0xFFFF;
    p->type = weapon <= 2 ? weapon : 0;
    p->alive = 1;
}

void particle_debris(uint32_t color, float x, float y, float z, int count) {
    particle_create(color, x, y, z, 2.5f, 1.0f, count, 0.1f, 0.25f);
}

void particle_blood(float x, float y, float z) { particle_create(0x0000FF, x, y, z, 3.5f, 1.0f, 8, 0.1f, 0.4f); }

void particle_update(float dt) { particle_update_at(dt, static_cast<float>(window_time())); }

void particle_update_at(float dt, float now) {
    // The damping of one step, the same for every particle.
    const float touching = std::pow(0.1f, dt), free_flight = std::pow(0.4f, dt);
    for (Particle& p : particles) {
        if (!p.alive)
            continue;
        if (p.fade == 0.0f)
            p.fade = now;
        const float s = faded_size(p, now);
        if (s < 0.01f) {
            p.alive = 0;
            continue;
        }
        const float fall = 32.0f * dt * dt;
        // Every box tested below is centred on x or x + dx, y - fall, y or y + dy (with the
        // speed before or after gravity), z or z + dz; a box's sides grow with its centre, so
        // the box from the least to the greatest centre holds them all: in the air one test does.
        const float vy = p.vy + PARTICLE_GRAVITY * dt;
        const float mx = p.vx * dt, my = p.vy * dt, my_falling = vy * dt, mz = p.vz * dt;
        const float ys[4] = {p.y - fall, p.y, p.y + my, p.y + my_falling};
        float least[3] = {p.x, ys[0], p.z}, most[3] = {p.x, ys[0], p.z};
        widen(least[0], most[0], p.x + mx);
        for (const float y : ys)
            widen(least[1], most[1], y);
        widen(least[2], most[2], p.z + mz);
        float lo[3], hi[3], other[3];
        box_sides(least[0], least[1], least[2], s, lo, other);
        box_sides(most[0], most[1], most[2], s, other, hi);
        // A centre that is not a number touches nothing, but the span would lose the others.
        const float any = mx + my + my_falling + mz + fall + p.x + p.y + p.z;
        const bool near_map = any != any || box_touches_map(lo, hi);
        auto touches = [&](float x, float y, float z) { return near_map && particle_touches_map(x, y, z, s); };
        if (!touches(p.x, p.y - fall, p.z) && !(p.y == 0.0f && fall <= 1.0f))
            p.vy += PARTICLE_GRAVITY * dt;
        float dx = p.vx * dt, dy = p.vy * dt, dz = p.vz * dt;
        bool blocked = false;
        if (touches(p.x + dx, p.y, p.z)) {
            p.vx *= PARTICLE_BOUNCE;
            dx = 0.0f;
            blocked = true;
        }
        bool z_blocked;
        if (touches(p.x + dx, p.y + dy, p.z)) {
            p.vy *= PARTICLE_BOUNCE;
            dy = 0.0f;
            blocked = true;
            z_blocked = touches(p.x + dx, p.y, p.z + dz);
        } else {
            z_blocked = touches(p.x + dx, p.y + dy, p.z + dz);
        }
        if (z_blocked) {
            p.vz *= PARTICLE_BOUNCE;
            dz = 0.0f;
            blocked = true;
        }
        if (blocked) {
            for (float* v : {&p.vx, &p.vy, &p.vz}) {
                *v *= touching;
                if (std::fabs(*v) < 0.1f)
                    *v = 0.0f;
            }
        } else {
            p.vx *= free_flight;
            p.vy *= free_flight;
            p.vz *= free_flight;
        }
        p.x += dx;
        p.y += dy;
        p.z += dz;
    }
}

void particle_cube(float x, float y, float z, float h, float* out) {
    float corners[CUBE_FLOATS];
    cube_corners(x, y, z, h, corners);
    for (int i = 0; i < PARTICLE_CUBE_VERTICES; i++)
        for (int a = 0; a < 3; a++)
            out[i * 3 + a] = corners[cube_quads[i] * 3 + a];
}

ParticleView particle_view(int width, int height) {
    ParticleView view{};
    static_cast<CullView&>(view) = cull_view();
    const float *p = matrix_projection, *v = matrix_view;
    matrix_product(p, v, view.clip);
    if (width > 0 && height > 0) {
        view.half_width = 0.5f * static_cast<float>(width);
        view.half_height = 0.5f * static_cast<float>(height);
        view.pixels = p[5] * view.half_height;
    }
    return view;
}

bool particle_visible(const ParticleView& view, float x, float y, float z, float h) {
    const float lo[3] = {x - h, y - h, z - h}, hi[3] = {x + h, y + h, z + h};
    return !cull_beyond_fog(view, lo, hi) && !matrix_box_outside(view.planes, lo, hi);
}

int particle_point_size(const ParticleView& view, float x, float y, float z, float h, float at[3]) {
    const float* m = view.clip;
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (!(view.pixels > 0.0f) || !(w > 0.0f))
        return 0;
    const float dx = view.eye[0] - x, dy = view.eye[1] - y, dz = view.eye[2] - z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(distance > h))
        return 0;
    // A cube seen along u covers |ux| + |uy| + |uz| times its face's area: the side of a square as large.
    const float side =
        2.0f * h * view.pixels / w * std::sqrt((std::fabs(dx) + std::fabs(dy) + std::fabs(dz)) / distance);
    if (!(side < static_cast<float>(PARTICLE_POINT_MAX) + 0.5f))
        return 0;
    const float k = h / distance;
    at[0] = x + dx * k;
    at[1] = y + dy * k;
    at[2] = z + dz * k;
    if (side >= 1.0f)
        return static_cast<int>(side + 0.5f);
    // Below a pixel the faces cover the one pixel centre they enclose, if any: a point there, or nothing.
    const float wx = (1.0f + (m[0] * x + m[4] * y + m[8] * z + m[12]) / w) * view.half_width;
    const float wy = (1.0f + (m[1] * x + m[5] * y + m[9] * z + m[13]) / w) * view.half_height;
    const float r = 0.5f * side;
    return std::fabs(wx - std::floor(wx) - 0.5f) <= r && std::fabs(wy - std::floor(wy) - 0.5f) <= r ? 1 : -1;
}

int particle_cube_faces(const float eye[3], float x, float y, float z, float h, uint32_t base, uint32_t* out) {
    if (!(h > 0.0f))
        return 0;
    // Faces in cube_quads order -Y, +Y, -X, +X, -Z, +Z; of each axis at most one looks towards the eye.
    const float centre[3] = {y, x, z};
    const float seen[3] = {eye[1], eye[0], eye[2]};
    int n = 0;
    for (int a = 0; a < 3; a++) {
        const int f = seen[a] < centre[a] - h ? a * 2 : (seen[a] > centre[a] + h ? a * 2 + 1 : -1);
        if (f >= 0)
            for (int k = 0; k < 4; k++)
                out[n++] = base + cube_quads[f * 4 + k];
    }
    return n;
}

static ParticleVertex particle_vertex(const float at[3], uint32_t color) {
    return {at[0],
            at[1],
            at[2],
            {static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
             static_cast<uint8_t>((color >> 16) & 0xFF), 255}};
}

ParticleCasingDetail particle_casing_detail(const ParticleView& view, float x, float y, float z, float length,
                                            float voxel) {
    const float* m = view.clip;
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (!(view.pixels > 0.0f) || !(w > 0.0f))
        return ParticleCasingDetail::FULL;
    if (length * view.pixels <= PARTICLE_CASING_BOX_PIXELS * w)
        return ParticleCasingDetail::BOX;
    return voxel * view.pixels <= PARTICLE_CASING_COARSE_VOXEL * w ? ParticleCasingDetail::COARSE
                                                                   : ParticleCasingDetail::FULL;
}

void particle_casing_matrix(const Particle& p, float now, float out[16]) {
    // A casing drops its vertical tilt over its first half second.
    const float t = now - p.created;
    float* const was = matrix_current;
    matrix_select(matrix_model);
    matrix_push();
    matrix_identity();
    matrix_translate(p.x, p.y, p.z);
    matrix_point_at(p.ox, t < 0.5f ? p.oy * (1.0f - 2.0f * t) : 0.0f, p.oz);
    matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
    memcpy(out, matrix_model, sizeof(float) * 16);
    matrix_pop();
    matrix_select(was);
}

// Outward normals of the faces in meshing order, as columns of a model matrix: +Y, -Y, -Z, +Z, -X, +X.
constexpr struct {
    int column;
    float sign;
} casing_face_normals[6] = {{1, 1.0f}, {1, -1.0f}, {2, -1.0f}, {2, 1.0f}, {0, -1.0f}, {0, 1.0f}};

// The quads of the mesh moved by m (a rotation and a translation) into out, less those
// that face clearly away from the eye: the mesh is closed, so they are behind its front
// faces, and back-face culling drops them anyway. Returns the vertices written.
static int place_casing(const Kv6Mesh& mesh, const float m[16], const float eye[3], CasingVertex* out) {
    int n = 0;
    for (size_t q = 0; q < mesh.faces.size(); q++) {
        const float* v = &mesh.vertices[q * 12];
        const int8_t* normal = &mesh.normals[q * 12];
        const uint8_t* c = &mesh.colors[q * 16];
        const float* axis = m + 4 * casing_face_normals[mesh.faces[q]].column;
        const float sign = casing_face_normals[mesh.faces[q]].sign;
        float corner[3];
        for (int k = 0; k < 3; k++)
            corner[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + m[12 + k];
        const float away =
            sign * (axis[0] * (corner[0] - eye[0]) + axis[1] * (corner[1] - eye[1]) + axis[2] * (corner[2] - eye[2]));
        if (away > 1e-3f)
            continue;
        for (int i = 0; i < 4; i++, v += 3, normal += 3, c += 4) {
            CasingVertex& o = out[n++];
            o.x = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
            o.y = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
            o.z = m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14];
            const float nx = normal[0], ny = normal[1], nz = normal[2];
            o.nx = m[0] * nx + m[4] * ny + m[8] * nz;
            o.ny = m[1] * nx + m[5] * ny + m[9] * nz;
            o.nz = m[2] * nx + m[6] * ny + m[10] * nz;
            memcpy(o.rgba, c, 4);
        }
    }
    return n;
}

static void draw_casings(int count) {
    const CasingVertex* v = casing_vertices;
    kv6_render_arrays(count, sizeof(CasingVertex), &v->x, v->rgba, &v->nx);
}

static void vertex_arrays(const ParticleVertex* v) {
    glVertexPointer(3, GL_FLOAT, sizeof(ParticleVertex), &v->x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ParticleVertex), v->rgba);
}

void particle_render() {
    if (!cube_vertices)
        return;
    const float now = static_cast<float>(window_time());
    GLint viewport[4], samples = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    // The software rasteriser spends most of a frame on each cube sent: only those that can show a pixel go,
    // the smallest as points; but multisampled points are round, so there every cube keeps its faces.
    const bool square_points = samples == 0 || !glIsEnabled(GL_MULTISAMPLE);
    const ParticleView view = square_points ? particle_view(viewport[2], viewport[3]) : particle_view();
    int indices = 0;
    if (!casing_meshed) {
        const Kv6Model* models[3] = {&model_semi_casing, &model_smg_casing, &model_shotgun_casing};
        for (int k = 0; k < 3; k++) {
            std::array<Kv6Mesh, 3>& meshes = casing_meshes[k];
            meshes[static_cast<int>(ParticleCasingDetail::FULL)] = kv6_mesh_merged(models[k], 0, kv6_team_colors);
            meshes[static_cast<int>(ParticleCasingDetail::COARSE)] =
                kv6_mesh_merged(models[k], 0, kv6_team_colors, false);
            meshes[static_cast<int>(ParticleCasingDetail::BOX)] =
                kv6_mesh_box(meshes[static_cast<int>(ParticleCasingDetail::FULL)]);
            const std::vector<float>& v = meshes[static_cast<int>(ParticleCasingDetail::BOX)].vertices;
            float length = 0.0f;
            for (size_t a = 0; a < v.size(); a += 3)
                for (size_t b = 0; b < v.size(); b += 3)
                    length = std::fmax(length, std::hypot(v[a] - v[b], v[a + 1] - v[b + 1], v[a + 2] - v[b + 2]));
            casing_lengths[k] = length;
            casing_voxels[k] = models[k]->scale;
        }
        casing_meshed = true;
    }
    int cubes = 0, casing_count = 0;
    int points[PARTICLE_POINT_MAX] = {};
    // The world's matrix stays uploaded for the casings drawn within the loop.
    matrix_upload();
    for (const Particle& p : particles) {
        if (!p.alive)
            continue;
        if (p.type != PARTICLE_CUBE) {
            if (!particle_visible(view, p.x, p.y, p.z, CASING_REACH))
                continue;
            const int k = p.type % 3;
            const ParticleCasingDetail detail =
                particle_casing_detail(view, p.x, p.y, p.z, casing_lengths[k], casing_voxels[k]);
            const Kv6Mesh& mesh = casing_meshes[k][static_cast<int>(detail)];
            if (mesh.size > CASING_BATCH)
                continue;
            if (casing_count + mesh.size > CASING_BATCH) {
                draw_casings(casing_count);
                casing_count = 0;
            }
            float m[16];
            particle_casing_matrix(p, now, m);
            casing_count += place_casing(mesh, m, view.eye, casing_vertices + casing_count);
            continue;
        }
        const float h = 0.5f * (p.fade == 0.0f ? p.size : faded_size(p, now));
        // Shrunk away since the last update (a long frame), or not a number: nothing to draw.
        if (!(h > 0.0f) || !particle_visible(view, p.x, p.y, p.z, h))
            continue;
        float at[3];
        const int side = particle_point_size(view, p.x, p.y, p.z, h, at);
        if (side < 0)
            continue;
        if (side > 0) {
            point_vertices[(side - 1) * PARTICLE_MAX + points[side - 1]++] = particle_vertex(at, p.color);
            continue;
        }
        float corners[CUBE_FLOATS];
        cube_corners(p.x, p.y, p.z, h, corners);
        for (int i = 0; i < CUBE_CORNERS; i++)
            cube_vertices[cubes * CUBE_CORNERS + i] = particle_vertex(corners + i * 3, p.color);
        indices += particle_cube_faces(view.eye, p.x, p.y, p.z, h, static_cast<uint32_t>(cubes) * CUBE_CORNERS,
                                       particle_indices + indices);
        cubes++;
    }
    draw_casings(casing_count);
    int drawn_points = 0;
    for (int n : points)
        drawn_points += n;
    if (indices == 0 && drawn_points == 0)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (indices > 0) {
        vertex_arrays(cube_vertices);
        glDrawElements(GL_QUADS, indices, GL_UNSIGNED_INT, particle_indices);
    }
    if (drawn_points > 0) {
        vertex_arrays(point_vertices);
        for (int n = 1; n <= PARTICLE_POINT_MAX; n++)
            if (points[n - 1] > 0) {
                glPointSize(static_cast<float>(n));
                glDrawArrays(GL_POINTS, (n - 1) * PARTICLE_MAX, points[n - 1]);
            }
        glPointSize(1.0f);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

int particle_count() {
    int n = 0;
    for (const Particle& p : particles)
        n += p.alive != 0;
    return n;
}
