// Drawing of the damage marks that map_damage records.
#include <GL/gl.h>

#include "base/clock.h"
#include "render/matrix.h"
#include "world/map.h"

// Draws each unexpired mark as a black cube exactly over its voxel, more opaque with more damage.
void map_damage_render() {
    // Corner k of the unit cube is (k & 1, k >> 1 & 1, k >> 2 & 1); two triangles per
    // face, counter-clockwise from outside.
    static const uint8_t faces[36] = {
        0, 2, 3, 0, 3, 1, // -z
        4, 5, 7, 4, 7, 6, // +z
        0, 4, 6, 0, 6, 2, // -x
        1, 3, 7, 1, 7, 5, // +x
        2, 6, 7, 2, 7, 3, // +y
        0, 1, 5, 0, 5, 4, // -y
    };
    matrix_identity();
    matrix_upload();
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The cube's faces coincide with the voxel's, so the negative offset pulls them nearer to win
    // the depth test.
    glPolygonOffset(0.0f, -100.0f);
    // The blend function is not set here; whichever is current applies.
    glEnable(GL_BLEND);
    const float now = static_cast<float>(window_time());
    for (MapDamagedVoxel& d : map_damaged_voxels) {
        if (map_get(d.x, d.y, d.z) == MAP_EMPTY) {
            // Time 0 marks the entry idle, so a voxel placed here later does not show the old
            // damage.
            d.time = 0.0f;
            continue;
        }
        if (d.time == 0.0f || now - d.time > MAP_DAMAGE_LIFETIME)
            continue;
        float vertices[36 * 3];
        uint8_t colors[36 * 4];
        // Damage 100 gives 191, about three quarters opaque; values above 133 would not fit the
        // byte.
        const uint8_t alpha = static_cast<uint8_t>(d.damage * 1.9125f);
        for (int i = 0; i < 36; i++) {
            const int k = faces[i];
            vertices[i * 3 + 0] = static_cast<float>(d.x + (k & 1));
            vertices[i * 3 + 1] = static_cast<float>(d.y + ((k >> 1) & 1));
            vertices[i * 3 + 2] = static_cast<float>(d.z + ((k >> 2) & 1));
            colors[i * 4 + 0] = colors[i * 4 + 1] = colors[i * 4 + 2] = 0;
            colors[i * 4 + 3] = alpha;
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
        // The arrays are read during this call, so they can live on the stack.
        glDrawArrays(GL_TRIANGLES, 0, 36);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glDisable(GL_BLEND);
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
}
