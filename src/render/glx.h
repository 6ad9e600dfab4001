#pragma once
// The GL layer: static meshes as three vertex buffer objects (OpenGL 2 or
// later) or one display list, behind the same four calls, and the spherical
// fog that blends by horizontal distance from the camera. Main thread only.

#include <cstddef>
#include <cstdint>

// Vertex formats. Positions: SHORT 3 x int16, FLOAT 3 x float. Colours: SHORT
// 3 x uint8 (R, G, B), FLOAT 4 x uint8 (R, G, B, A). Optional normals 3 x int8.
// Arrays are tightly packed; every 4 consecutive vertices form one quad.
constexpr int GLX_FORMAT_SHORT = 0; // world chunks
constexpr int GLX_FORMAT_FLOAT = 1; // models, falling block groups

extern int glx_version;            // 1: buffer objects, 0: display lists; set by glx_init
extern int glx_fog;                // 1 while the spherical fog is enabled
extern float glx_fog_distance;     // render distance of the last glx_enable_sphericalfog
extern float glx_fog_x, glx_fog_z; // its camera position: the centre of the fog circle
// The fog texture is opaque from the render distance on; this fraction more keeps its
// linear filter and texel centres clear of the edge: beyond it only the fog colour shows.
constexpr float GLX_FOG_MARGIN = 1.0f / 64;

// One drawable mesh, owned by the mesh's owner.
struct GlxDisplayList {
    uint32_t list;       // display-list name (display-list mode)
    uint32_t buffers[3]; // buffer names: positions, colours, normals (buffer mode)
    uint32_t size;       // vertices last uploaded
    uint32_t has_normal; // 1 if the last upload had normals
};

// 1 when a GL version string asks for buffer objects (leading integer >= 2), else 0.
int glx_version_from_string(const char* version);
// Chooses the mode from the GL version string and looks up the buffer entry
// points. Once, after the GL context exists and before any other call here.
void glx_init();

void glx_displaylist_create(GlxDisplayList* list);
void glx_displaylist_destroy(GlxDisplayList* list);
// Replaces the mesh with size vertices; the arrays may be freed afterwards.
// normals may be null.
void glx_displaylist_update(GlxDisplayList* list, size_t size, int format, const void* colors, const void* vertices,
                            const void* normals);
// Draws the mesh; format must be the one given at the last update.
void glx_displaylist_draw(GlxDisplayList* list, int format);

// A run of vertices of a mesh: first, and how many.
struct GlxRange {
    int32_t first, count;
};
// Draws only the given runs of the mesh, with one set-up of the arrays and one draw call
// where the driver has glMultiDrawArrays. A display list cannot be cut, so in that mode
// the whole mesh is drawn once (when any run is given).
void glx_displaylist_draw_ranges(GlxDisplayList* list, int format, const GlxRange* ranges, int count);

// The fog texture's eye planes for a render distance d and a camera at
// (cx, cz): s = 0.5 + (z - cz) / 2d, t = 0.5 + (x - cx) / 2d.
void glx_fog_planes(float d, float cx, float cz, float plane_s[4], float plane_t[4]);
// Binds the fog gradient with eye-linear texture generation around the camera.
// The model-view matrix must hold the view transform with an identity model.
void glx_enable_sphericalfog(float render_distance, float camera_x, float camera_z);
// Restores modulate texturing with 2D texturing off.
void glx_disable_sphericalfog();
