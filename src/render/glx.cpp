/*
 * Keeps meshes of quads on the GPU in one of two ways, chosen once by glx_init from the GL
 * version: buffer objects for major version 2 and up, compiled display lists otherwise. Create,
 * update, draw and destroy each branch on glx_version, so glx_init must run first with a current
 * context, and the mode must not change while a list exists. An update records the vertex count
 * and whether normals were given, and buffer-mode draws rely on both. Separately, distance fog is
 * drawn as a gradient texture whose coordinates GL generates from vertex positions.
 */
#include "render/glx.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <vector>

#include "render/texture.h"

int glx_version;
int glx_fog;
// The last values given to glx_enable_sphericalfog; disabling the fog clears only glx_fog and
// leaves these standing.
float glx_fog_distance = 128.0f;
float glx_fog_x, glx_fog_z;

// Buffer-object entry points, looked up once by glx_init in buffer mode.
static PFNGLGENBUFFERSPROC glx_gen_buffers;
static PFNGLDELETEBUFFERSPROC glx_delete_buffers;
static PFNGLBINDBUFFERPROC glx_bind_buffer;
static PFNGLBUFFERDATAPROC glx_buffer_data;
static PFNGLMULTIDRAWARRAYSPROC glx_multi_draw_arrays; // may be missing: one call per run then

// Reads only the leading digits: "2.1" gives 1, "1.4" gives 0, and a null string or one that
// starts with a letter gives 0.
int glx_version_from_string(const char* version) {
    if (!version)
        return 0;
    int major = 0;
    for (const char* c = version; isdigit(static_cast<unsigned char>(*c)); c++) {
        major = major * 10 + (*c - '0');
        // Stops before a long run of digits can overflow the int.
        if (major > 1000)
            break; // any large number means a modern driver
    }
    return major > 1 ? 1 : 0;
}

template <typename F>
static F glx_lookup(const char* name) {
    return reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void glx_init() {
    glx_version = glx_version_from_string(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    if (!glx_version)
        return;
    glx_gen_buffers = glx_lookup<PFNGLGENBUFFERSPROC>("glGenBuffers");
    glx_delete_buffers = glx_lookup<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
    glx_bind_buffer = glx_lookup<PFNGLBINDBUFFERPROC>("glBindBuffer");
    glx_buffer_data = glx_lookup<PFNGLBUFFERDATAPROC>("glBufferData");
    glx_multi_draw_arrays = glx_lookup<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays");
    // A driver that names a version it cannot back would crash at the first mesh.
    if (!glx_gen_buffers || !glx_delete_buffers || !glx_bind_buffer || !glx_buffer_data) {
        printf("GL buffer objects are missing, using display lists\n");
        glx_version = 0;
    }
}

// Only reserves GL names; there is nothing to draw until glx_displaylist_update fills them.
void glx_displaylist_create(GlxDisplayList* list) {
    if (glx_version)
        glx_gen_buffers(3, list->buffers);
    else
        list->list = glGenLists(1);
}

void glx_displaylist_destroy(GlxDisplayList* list) {
    if (glx_version)
        glx_delete_buffers(3, list->buffers);
    else
        glDeleteLists(list->list, 1);
}

// Bytes per vertex of the position and colour arrays; 0 for an unknown format.
static size_t glx_position_bytes(int format) {
    // Shorts take 6 bytes a vertex and floats 12. The 0 doubles as the test for an unknown format
    // in update and draw.
    return format == GLX_FORMAT_SHORT ? 3 * sizeof(int16_t) : format == GLX_FORMAT_FLOAT ? 3 * sizeof(float) : 0;
}

static size_t glx_color_bytes(int format) {
    return format == GLX_FORMAT_SHORT ? 3 : format == GLX_FORMAT_FLOAT ? 4 : 0;
}

// The last argument is a client address when no array buffer is bound, as while compiling a list,
// and a byte offset when one is.
static void glx_vertex_pointer(int format, const void* vertices) {
    glVertexPointer(3, format == GLX_FORMAT_SHORT ? GL_SHORT : GL_FLOAT, 0, vertices);
}

static void glx_color_pointer(int format, const void* colors) {
    glColorPointer(static_cast<GLint>(glx_color_bytes(format)), GL_UNSIGNED_BYTE, 0, colors);
}

// Replaces the whole mesh. The arrays are read before this returns in either mode, so the caller
// may free them afterwards.
void glx_displaylist_update(GlxDisplayList* list, size_t size, int format, const void* colors, const void* vertices,
                            const void* normals) {
    // GL counts vertices in a signed int.
    if (size > static_cast<size_t>(INT_MAX) / 12)
        size = 0;
    // Draws cut their ranges to this count, so a size rejected above becomes an empty mesh.
    list->size = static_cast<uint32_t>(size);
    list->has_normal = normals != nullptr;

    if (glx_version) {
        size_t position_bytes = glx_position_bytes(format), color_bytes = glx_color_bytes(format);
        if (position_bytes) {
            glx_bind_buffer(GL_ARRAY_BUFFER, list->buffers[0]);
            glx_buffer_data(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size * position_bytes), vertices, GL_DYNAMIC_DRAW);
            glx_bind_buffer(GL_ARRAY_BUFFER, list->buffers[1]);
            glx_buffer_data(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size * color_bytes), colors, GL_DYNAMIC_DRAW);
        }
        if (normals) {
            glx_bind_buffer(GL_ARRAY_BUFFER, list->buffers[2]);
            glx_buffer_data(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size * 3), normals, GL_DYNAMIC_DRAW);
        }
        // With a buffer left bound, later pointer calls that pass client addresses would be taken
        // as offsets.
        glx_bind_buffer(GL_ARRAY_BUFFER, 0);
        return;
    }

    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (normals)
        glEnableClientState(GL_NORMAL_ARRAY);
    // Client state and array pointers are not compiled into a list; glDrawArrays copies the
    // vertices they point at. An empty mesh still records a list, which replaces the old contents.
    glNewList(list->list, GL_COMPILE);
    if (size > 0 && glx_position_bytes(format)) {
        glx_color_pointer(format, colors);
        glx_vertex_pointer(format, vertices);
        if (normals)
            glNormalPointer(GL_BYTE, 0, normals);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(size));
    }
    glEndList();
    if (normals)
        glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

void glx_displaylist_draw(GlxDisplayList* list, int format) {
    const GlxRange all = {0, static_cast<int32_t>(list->size)};
    if (!glx_version) {
        glCallList(list->list);
        return;
    }
    glx_displaylist_draw_ranges(list, format, &all, 1);
}

void glx_displaylist_draw_ranges(GlxDisplayList* list, int format, const GlxRange* ranges, int count) {
    if (count <= 0)
        return;
    // A compiled list cannot be drawn in part, so the ranges are ignored and the whole mesh is
    // drawn.
    if (!glx_version) {
        glCallList(list->list);
        return;
    }
    if (!glx_position_bytes(format))
        return;
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (list->has_normal)
        glEnableClientState(GL_NORMAL_ARRAY);

    // In buffer mode the pointers are offsets into the bound buffer.
    glx_bind_buffer(GL_ARRAY_BUFFER, list->buffers[0]);
    glx_vertex_pointer(format, nullptr);
    glx_bind_buffer(GL_ARRAY_BUFFER, list->buffers[1]);
    glx_color_pointer(format, nullptr);
    if (list->has_normal) {
        glx_bind_buffer(GL_ARRAY_BUFFER, list->buffers[2]);
        glNormalPointer(GL_BYTE, 0, nullptr);
    }
    // Each pointer call above has captured the buffer bound at that moment, so unbinding here does
    // not affect the draws.
    glx_bind_buffer(GL_ARRAY_BUFFER, 0);
    // Static so that their capacity is reused from call to call; this ties the function to one
    // thread.
    static std::vector<GLint> firsts;
    static std::vector<GLsizei> counts;
    firsts.clear();
    counts.clear();
    for (int i = 0; i < count; i++) {
        // Runs past the last upload are cut to it.
        const int64_t first = ranges[i].first, end = std::min<int64_t>(first + ranges[i].count, list->size);
        // With 100 vertices uploaded, the range {80, 40} becomes 80 ... 99 and {120, 8} is
        // dropped. The 64-bit sum cannot overflow.
        if (first < 0 || end <= first)
            continue;
        if (glx_multi_draw_arrays) {
            firsts.push_back(static_cast<GLint>(first));
            counts.push_back(static_cast<GLsizei>(end - first));
        } else {
            glDrawArrays(GL_QUADS, static_cast<GLint>(first), static_cast<GLsizei>(end - first));
        }
    }
    // Stays empty when glMultiDrawArrays is absent, since the runs were then drawn in the loop, so
    // the null pointer is not called.
    if (!firsts.empty())
        glx_multi_draw_arrays(GL_QUADS, firsts.data(), counts.data(), static_cast<GLsizei>(firsts.size()));

    if (list->has_normal)
        glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

// Maps world x to t and z to s as 0.5 + (x - cx) / (2d), which puts the camera at the texture's
// centre and distance d at its edge. With d = 128 and cx = 100, x = 100 gives 0.5, x = 228 gives 1
// and x = -28 gives 0.
void glx_fog_planes(float d, float cx, float cz, float plane_s[4], float plane_t[4]) {
    plane_t[0] = 0.5F / d;
    plane_t[1] = 0.0F;
    plane_t[2] = 0.0F;
    plane_t[3] = 0.5F - cx / (2.0F * d);
    plane_s[0] = 0.0F;
    plane_s[1] = 0.0F;
    plane_s[2] = 0.5F / d;
    plane_s[3] = 0.5F - cz / (2.0F * d);
}

void glx_enable_sphericalfog(float render_distance, float camera_x, float camera_z) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glBindTexture(GL_TEXTURE_2D, texture_gradient.id);
    // Vertices farther away than the render distance get coordinates outside 0 ... 1; clamping
    // gives them the edge texel where repeating would start the gradient again.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);

    float plane_s[4], plane_t[4];
    glx_fog_planes(render_distance, camera_x, camera_z, plane_s, plane_t);
    // GL transforms an eye plane by the inverse of the modelview matrix current at this call, so
    // the camera's view must already be loaded for the planes to apply to world coordinates.
    glTexGenfv(GL_T, GL_EYE_PLANE, plane_t);
    glTexGenfv(GL_S, GL_EYE_PLANE, plane_s);

    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_S);
    glx_fog = 1;
    glx_fog_distance = render_distance;
    glx_fog_x = camera_x;
    glx_fog_z = camera_z;
}

// Must run before anything with its own texture coordinates is drawn, as generated S and T would
// override them.
void glx_disable_sphericalfog() {
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_S);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glx_fog = 0;
}
