// Falling block groups on screen: motion, mesh, drawing and the burst at rest.
#include "render/map_collapsing.h"

#include <GL/gl.h>

#include <array>
#include <vector>

#include "render/glx.h"
#include "render/matrix.h"
#include "render/particle.h"
#include "world/map_physics.h"

namespace {

// The meshes of map_falling_groups, slot by slot (valid while the slot's has_mesh is set).
std::array<GlxDisplayList, MAP_FALLING_GROUPS> collapsing_meshes{};

// The buffers hold six quads of four vertices for every voxel, but only the n vertices that
// map_falling_mesh returns are uploaded. Setting has_mesh here is what later lets release and
// map_collapsing_reset destroy the list.
void build_mesh(FallingGroup& g, GlxDisplayList& mesh) {
    g.has_mesh = 1;
    glx_displaylist_create(&mesh);
    std::vector<float> positions(static_cast<size_t>(g.count) * 24 * 3);
    std::vector<uint8_t> colors(static_cast<size_t>(g.count) * 24 * 4);
    const int n = map_falling_mesh(&g, positions.data(), colors.data());
    glx_displaylist_update(&mesh, static_cast<size_t>(n), GLX_FORMAT_FLOAT, colors.data(), positions.data(), nullptr);
}

// A group lost in its first step was never meshed, hence the test. The flag is read before
// map_falling_free gets the group.
void release(FallingGroup& g, GlxDisplayList& mesh) {
    if (g.has_mesh)
        glx_displaylist_destroy(&mesh);
    map_falling_free(&g);
}

// Every voxel's centre where it is drawn this frame, as two pieces of debris.
void burst(const FallingGroup& g) {
    for (int32_t i = 0; i < g.count; i++) {
        const MapPhysicsNode& v = g.voxels[i];
        // Taken relative to the pivot: a voxel at x 3 with pivot 2 gives 1.5. The w of 1 lets the
        // translation apply.
        float p[4] = {v.x + 0.5f - g.pivot[0], v.y + 0.5f - g.pivot[1], v.z + 0.5f - g.pivot[2], 1.0f};
        matrix_vector(p);
        particle_create(g.colors[i], p[0], p[1], p[2], 2.5f, 1.0f, 2, 0.25f, 0.4f);
    }
}

} // namespace

void map_collapsing_render(float dt) {
    glEnable(GL_BLEND);
    for (int i = 0; i < MAP_FALLING_GROUPS; i++) {
        FallingGroup& g = map_falling_groups[i];
        if (!g.used)
            continue;
        GlxDisplayList& mesh = collapsing_meshes[i];
        const MapFallingStep step = map_falling_step(map_store_view(), &g, dt);
        if (step == MAP_FALLING_LOST) {
            // Leaves before matrix_push, so the stack stays balanced.
            release(g, mesh);
            continue;
        }
        matrix_push();
        matrix_identity();
        // Each call multiplies on the right, so a vertex is turned about Y, then about X, and
        // moved last.
        matrix_translate(g.position[0], g.position[1], g.position[2]);
        matrix_rotate(g.angle_x, 1.0f, 0.0f, 0.0f);
        matrix_rotate(g.angle_y, 0.0f, 1.0f, 0.0f);
        matrix_upload();
        if (!g.has_mesh)
            build_mesh(g, mesh);
        glx_displaylist_draw(&mesh, GLX_FORMAT_FLOAT);
        if (step == MAP_FALLING_BOUNCED && map_falling_at_rest(&g)) {
            // Must come before matrix_pop, because burst places its debris through this group's
            // model matrix.
            burst(g);
            release(g, mesh);
        }
        matrix_pop();
    }
    glDisable(GL_BLEND);
}

void map_collapsing_reset() {
    for (int i = 0; i < MAP_FALLING_GROUPS; i++)
        if (map_falling_groups[i].used && map_falling_groups[i].has_mesh)
            glx_displaylist_destroy(&collapsing_meshes[i]);
    // Clears the has_mesh flags too, so the lists have to be destroyed first.
    map_falling_groups = {};
}
