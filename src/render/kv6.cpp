/*
 * Turns KV6 voxel files into meshes and draws them with fixed-function OpenGL lighting. kv6_init
 * fills the global models from the file table, and kv6_load checks a file before it stores any
 * voxels. The first kv6_render of a model builds its meshes, with face brightness and team colours
 * baked into the vertex colours, so changing the team colours has to drop the meshes again.
 * Ordinary models keep three meshes, one per colour slot, while a model with colorize set keeps
 * its arrays in memory and is tinted at every draw. kv6_mesh_merged and kv6_mesh_box make coarser
 * meshes from the same voxels and return them to the caller without touching OpenGL.
 */
#include "render/kv6.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/file.h"
#include "base/paths.h"
#include "render/matrix.h"
#include "world/map.h"

// Red, green, blue of the two teams, painted over the models' team colour.
uint8_t kv6_team_colors[2][3];

// Static storage starts these at zero, so voxels is null and has_display is 0 before the first
// load. kv6_clear depends on that, because it frees whatever the model already holds.
Kv6Model model_playerdead, model_playerhead, model_playertorso, model_playertorsoc, model_playerarms, model_playerleg,
    model_playerlegc, model_intel, model_cp, model_semi, model_smg, model_shotgun, model_spade, model_block,
    model_grenade, model_semi_tracer, model_smg_tracer, model_shotgun_tracer, model_semi_casing, model_smg_casing,
    model_shotgun_casing;

// Points spread over the sphere on a golden-angle spiral, z from -1 up; entry 255 is +z.
const float kv6_normals[256][3] = {
    {0.08847F, 0.0F, -0.99608F},       {-0.11277F, 0.10331F, -0.98824F},
    {0.01723F, -0.1963F, -0.98039F},   {0.14158F, 0.18467F, -0.97255F},
    {-0.2593F, -0.04587F, -0.96471F},  {0.24514F, -0.15594F, -0.95686F},
    {-0.08183F, 0.30441F, -0.94902F},  {-0.15575F, -0.29988F, -0.94118F},
    {0.33723F, 0.12315F, -0.93333F},   {-0.35012F, 0.14452F, -0.92549F},
    {0.16843F, -0.35994F, -0.91765F},  {0.12421F, 0.39601F, -0.9098F},
    {-0.37361F, -0.21652F, -0.90196F}, {0.43739F, -0.09616F, -0.89412F},
    {-0.26638F, 0.37889F, -0.88627F},  {-0.06141F, -0.47391F, -0.87843F},
    {0.37622F, 0.31708F, -0.87059F},   {-0.50521F, 0.02089F, -0.86275F},
    {0.36773F, -0.36594F, -0.8549F},   {-0.02455F, 0.53093F, -0.84706F},
    {-0.34842F, -0.41752F, -0.83922F}, {0.55075F, 0.0741F, -0.83137F},
    {-0.46565F, 0.32399F, -0.82353F},  {0.12697F, -0.56439F, -0.81569F},
    {0.29304F, 0.51139F, -0.80784F},   {-0.57162F, -0.18236F, -0.8F},
    {0.55404F, -0.25598F, -0.79216F},  {-0.2395F, 0.57227F, -0.78431F},
    {-0.21328F, -0.59296F, -0.77647F}, {0.56625F, 0.29761F, -0.76863F},
    {-0.62757F, 0.16542F, -0.76078F},  {0.35592F, -0.55354F, -0.75294F},
    {0.11297F, 0.65732F, -0.7451F},    {-0.53416F, -0.41368F, -0.73725F},
    {0.68174F, -0.05648F, -0.72941F},  {-0.47016F, 0.50822F, -0.72157F},
    {0.00342F, -0.70042F, -0.71373F},  {0.47592F, 0.52463F, -0.70588F},
    {-0.713F, -0.06608F, -0.69804F},   {0.57641F, -0.43747F, -0.6902F},
    {-0.13084F, 0.71922F, -0.68235F},  {-0.3932F, -0.62484F, -0.67451F},
    {0.71885F, 0.19701F, -0.66667F},   {-0.66931F, 0.34348F, -0.65882F},
    {0.26387F, -0.71175F, -0.65098F},  {0.28872F, 0.70924F, -0.64314F},
    {-0.69787F, -0.33073F, -0.63529F}, {0.74409F, -0.22941F, -0.62745F},
    {-0.39687F, 0.67719F, -0.61961F},  {-0.16608F, -0.77341F, -0.61176F},
    {0.64979F, 0.46158F, -0.60392F},   {-0.79676F, 0.0993F, -0.59608F},
    {0.52417F, -0.61581F, -0.58824F},  {0.02968F, 0.8138F, -0.58039F},
    {-0.57548F, -0.58396F, -0.57255F}, {0.82422F, 0.04214F, -0.56471F},
    {-0.64031F, 0.52906F, -0.55686F},  {0.11549F, -0.82779F, -0.54902F},
    {0.4769F, 0.6926F, -0.54118F},     {-0.82436F, -0.18968F, -0.53333F},
    {0.74025F, -0.4194F, -0.52549F},   {-0.26402F, 0.81384F, -0.51765F},
    {-0.35701F, -0.78272F, -0.5098F},  {0.7962F, 0.33779F, -0.50196F},
    {-0.81951F, 0.29025F, -0.49412F},  {0.41029F, -0.77149F, -0.48627F},
    {0.21968F, 0.8502F, -0.47843F},    {-0.73983F, -0.48082F, -0.47059F},
    {0.8744F, -0.14589F, -0.46275F},   {-0.54871F, 0.70141F, -0.4549F},
    {-0.06951F, -0.8918F, -0.44706F},  {0.65649F, 0.61328F, -0.43922F},
    {-0.90213F, -0.0088F, -0.43137F},  {0.67391F, -0.60537F, -0.42353F},
    {-0.08835F, 0.90521F, -0.41569F},  {-0.54844F, -0.72998F, -0.40784F},
    {0.9009F, 0.16844F, -0.4F},        {-0.78095F, 0.48614F, -0.39216F},
    {0.24835F, -0.88917F, -0.38431F},  {0.41896F, 0.82628F, -0.37647F},
    {-0.87002F, -0.32738F, -0.36863F}, {0.86552F, -0.34743F, -0.36078F},
    {-0.40482F, 0.84354F, -0.35294F},  {-0.27215F, -0.89824F, -0.3451F},
    {0.80988F, 0.47996F, -0.33725F},   {-0.9241F, 0.19373F, -0.32941F},
    {0.55211F, -0.76926F, -0.32157F},  {0.11283F, 0.94279F, -0.31373F},
    {-0.72198F, -0.62063F, -0.30588F}, {0.95408F, -0.03013F, -0.29804F},
    {-0.68488F, 0.66838F, -0.2902F},   {0.05366F, -0.95781F, -0.28235F},
    {0.60886F, 0.74426F, -0.27451F},   {-0.95388F, -0.13783F, -0.26667F},
    {0.79823F, -0.54391F, -0.25882F},  {-0.22166F, 0.94227F, -0.25098F},
    {-0.47403F, -0.84628F, -0.24314F}, {0.92302F, 0.30442F, -0.23529F},
    {-0.88794F, 0.39979F, -0.22745F},  {0.3854F, -0.89624F, -0.21961F},
    {0.32179F, 0.92283F, -0.21176F},   {-0.8621F, -0.46389F, -0.20392F},
    {0.95059F, -0.24068F, -0.19608F},  {-0.5392F, 0.82087F, -0.18824F},
    {-0.15713F, -0.97096F, -0.18039F}, {0.77284F, 0.61069F, -0.17255F},
    {-0.98372F, 0.07184F, -0.16471F},  {0.67771F, -0.7184F, -0.15686F},
    {-0.01447F, 0.98873F, -0.14902F},  {-0.65797F, -0.73969F, -0.14118F},
    {0.9859F, 0.10108F, -0.13333F},    {-0.79608F, 0.59204F, -0.12549F},
    {0.18726F, -0.97524F, -0.11765F},  {0.52115F, 0.84637F, -0.1098F},
    {-0.9568F, -0.27228F, -0.10196F},  {0.89013F, -0.44588F, -0.09412F},
    {-0.35542F, 0.93072F, -0.08627F},  {-0.36685F, -0.92697F, -0.07843F},
    {0.89719F, 0.43597F, -0.07059F},   {-0.95655F, 0.28473F, -0.06275F},
    {0.51324F, -0.85649F, -0.0549F},   {0.20018F, 0.97863F, -0.04706F},
    {-0.80894F, -0.58659F, -0.03922F}, {0.99299F, -0.11393F, -0.03137F},
    {-0.65539F, 0.75493F, -0.02353F},  {-0.02669F, -0.99952F, -0.01569F},
    {0.69491F, 0.71905F, -0.00784F},   {-0.99815F, -0.06081F, 0.0F},
    {0.77705F, -0.62939F, 0.00784F},   {-0.14782F, 0.98889F, 0.01569F},
    {-0.5589F, -0.8289F, 0.02353F},    {0.97182F, 0.23362F, 0.03137F},
    {-0.87416F, 0.48406F, 0.03922F},   {0.31749F, -0.94709F, 0.04706F},
    {0.40548F, 0.91245F, 0.0549F},     {-0.91492F, -0.39873F, 0.06275F},
    {0.94348F, -0.32384F, 0.07059F},   {-0.47666F, 0.87558F, 0.07843F},
    {-0.23981F, -0.96698F, 0.08627F},  {0.82942F, 0.55063F, 0.09412F},
    {-0.98278F, 0.15413F, 0.10196F},   {0.62004F, -0.77685F, 0.1098F},
    {0.0675F, 0.99076F, 0.11765F},     {-0.71832F, -0.6843F, 0.12549F},
    {0.99088F, 0.01934F, 0.13333F},    {-0.74289F, 0.65435F, 0.14118F},
    {0.10565F, -0.98317F, 0.14902F},   {0.5855F, 0.79535F, 0.15686F},
    {-0.96773F, -0.19072F, 0.16471F},  {0.84126F, -0.51236F, 0.17255F},
    {-0.27383F, 0.94471F, 0.18039F},   {-0.43558F, -0.88025F, 0.18824F},
    {0.91435F, 0.35429F, 0.19608F},    {-0.91204F, 0.35581F, 0.20392F},
    {0.43143F, -0.87694F, 0.21176F},   {0.27376F, 0.93639F, 0.21961F},
    {-0.83285F, -0.50461F, 0.22745F},  {0.95315F, -0.19013F, 0.23529F},
    {-0.57325F, 0.78248F, 0.24314F},   {-0.10564F, -0.96221F, 0.25098F},
    {0.72631F, 0.63678F, 0.25882F},    {-0.96356F, 0.02102F, 0.26667F},
    {0.6947F, -0.66485F, 0.27451F},    {-0.063F, 0.95724F, 0.28235F},
    {-0.59868F, -0.74657F, 0.2902F},   {0.94337F, 0.14572F, 0.29804F},
    {-0.79198F, 0.5284F, 0.30588F},    {0.22644F, -0.92212F, 0.31373F},
    {0.45465F, 0.83059F, 0.32157F},    {-0.89375F, -0.30447F, 0.32941F},
    {0.86215F, -0.3781F, 0.33725F},    {-0.37917F, 0.85857F, 0.3451F},
    {-0.29943F, -0.88644F, 0.35294F},  {0.81695F, 0.44992F, 0.36078F},
    {-0.90333F, 0.21936F, 0.36863F},   {0.51616F, -0.76932F, 0.37647F},
    {0.13859F, 0.91274F, 0.38431F},    {-0.71616F, -0.57734F, 0.39216F},
    {0.91469F, -0.05784F, 0.4F},       {-0.63299F, 0.65801F, 0.40784F},
    {0.02218F, -0.90924F, 0.41569F},   {0.59544F, 0.68269F, 0.42353F},
    {-0.89653F, -0.10077F, 0.43137F},  {0.72608F, -0.52906F, 0.43922F},
    {-0.17724F, 0.87677F, 0.44706F},   {-0.45951F, -0.76283F, 0.4549F},
    {0.85023F, 0.25095F, 0.46275F},    {-0.79273F, 0.38746F, 0.47059F},
    {0.32126F, -0.81725F, 0.47843F},   {0.31361F, 0.81559F, 0.48627F},
    {-0.77822F, -0.38758F, 0.49412F},  {0.83131F, -0.23864F, 0.50196F},
    {-0.44938F, 0.73359F, 0.5098F},    {-0.16328F, -0.83987F, 0.51765F},
    {0.68387F, 0.50615F, 0.52549F},    {-0.84129F, 0.08822F, 0.53333F},
    {0.55744F, -0.62959F, 0.54118F},   {0.01416F, 0.83569F, 0.54902F},
    {-0.57136F, -0.60287F, 0.55686F},  {0.82324F, 0.05822F, 0.56471F},
    {-0.64211F, 0.50979F, 0.57255F},   {0.12824F, -0.80418F, 0.58039F},
    {0.44554F, 0.67489F, 0.58824F},    {-0.77882F, -0.19528F, 0.59608F},
    {0.70101F, -0.37929F, 0.60392F},   {-0.25873F, 0.74753F, 0.61176F},
    {-0.31173F, -0.72035F, 0.61961F},  {0.71074F, 0.31804F, 0.62745F},
    {-0.73285F, 0.24358F, 0.63529F},   {0.37268F, -0.66894F, 0.64314F},
    {0.17553F, 0.73852F, 0.65098F},    {-0.62267F, -0.42218F, 0.65882F},
    {0.73745F, -0.10829F, 0.66667F},   {-0.46614F, 0.57249F, 0.67451F},
    {-0.04257F, -0.72978F, 0.68235F},  {0.51904F, 0.50421F, 0.6902F},
    {-0.71575F, -0.02096F, 0.69804F},  {0.53608F, -0.46298F, 0.70588F},
    {-0.08163F, 0.69565F, 0.71373F},   {-0.40499F, -0.56154F, 0.72157F},
    {0.66984F, 0.13882F, 0.72941F},    {-0.58042F, 0.34578F, 0.73725F},
    {0.19192F, -0.63875F, 0.7451F},    {0.2861F, 0.59265F, 0.75294F},
    {-0.60285F, -0.24038F, 0.76078F},  {0.59819F, -0.22667F, 0.76863F},
    {-0.28368F, 0.56269F, 0.77647F},   {-0.16826F, -0.59711F, 0.78431F},
    {0.51887F, 0.32134F, 0.79216F},    {-0.58952F, 0.11163F, 0.8F},
    {0.35295F, -0.47204F, 0.80784F},   {0.05752F, 0.57563F, 0.81569F},
    {-0.42288F, -0.37812F, 0.82353F},  {0.55568F, -0.0067F, 0.83137F},
    {-0.39652F, 0.37214F, 0.83922F},   {0.04008F, -0.52999F, 0.84706F},
    {0.32059F, 0.40788F, 0.8549F},     {-0.49894F, -0.08206F, 0.86275F},
    {0.41192F, -0.26906F, 0.87059F},   {-0.11848F, 0.46295F, 0.87843F},
    {-0.21842F, -0.40843F, 0.88627F},  {0.42248F, 0.14854F, 0.89412F},
    {-0.39713F, 0.16956F, 0.90196F},   {0.17137F, -0.37801F, 0.9098F},
    {0.1235F, 0.37772F, 0.91765F},     {-0.32998F, -0.18595F, 0.92549F},
    {0.34968F, -0.08131F, 0.93333F},   {-0.191F, 0.27876F, 0.94118F},
    {-0.04428F, -0.31209F, 0.94902F},  {0.2244F, 0.18455F, 0.95686F},
    {-0.26295F, 0.01405F, 0.96471F},   {0.16295F, -0.16612F, 0.97255F},
    {-0.00673F, 0.19694F, 0.98039F},   {-0.0994F, -0.11624F, 0.98824F},
    {0.08782F, 0.01074F, 0.99608F},    {0.0F, 0.0F, 1.0F},
};

// The model set in load order; the first KV6_TEAM_MODEL_COUNT carry team colours.
static const struct {
    // Points at one of the globals above, so kv6_init and kv6_rebuild_all reach the models through
    // this table.
    Kv6Model* model;
    const char* path;
    // Edge length of one voxel in mesh units: at 0.1 a model 10 voxels long is 1 unit long.
    float scale;
} kv6_files[KV6_MODEL_COUNT] = {
    {&model_playerdead, "kv6/playerdead.kv6", 0.1F},
    {&model_playerhead, "kv6/playerhead.kv6", 0.1F},
    {&model_playertorso, "kv6/playertorso.kv6", 0.1F},
    {&model_playertorsoc, "kv6/playertorsoc.kv6", 0.1F},
    {&model_playerarms, "kv6/playerarms.kv6", 0.1F},
    {&model_playerleg, "kv6/playerleg.kv6", 0.1F},
    {&model_playerlegc, "kv6/playerlegc.kv6", 0.1F},
    {&model_intel, "kv6/intel.kv6", 0.2F},
    {&model_cp, "kv6/cp.kv6", 0.278F},
    {&model_semi, "kv6/semi.kv6", 0.05F},
    {&model_smg, "kv6/smg.kv6", 0.05F},
    {&model_shotgun, "kv6/shotgun.kv6", 0.05F},
    {&model_spade, "kv6/spade.kv6", 0.05F},
    {&model_block, "kv6/block.kv6", 0.05F},
    {&model_grenade, "kv6/grenade.kv6", 0.05F},
    {&model_semi_tracer, "kv6/semitracer.kv6", 0.05F},
    {&model_smg_tracer, "kv6/smgtracer.kv6", 0.05F},
    {&model_shotgun_tracer, "kv6/shotguntracer.kv6", 0.05F},
    {&model_semi_casing, "kv6/semicasing.kv6", 0.0125F},
    {&model_smg_casing, "kv6/smgcasing.kv6", 0.0125F},
    {&model_shotgun_casing, "kv6/shotguncasing.kv6", 0.0125F},
};

// Header layout as read by kv6_load: the magic at byte 0, the three sizes at 4, 8 and 12, the
// pivot floats at 16, 20 and 24, and the voxel count at 28.
static constexpr size_t KV6_HEADER = 32;
// One voxel record: colour in bytes 0 to 2, file z as 16 bits at byte 4, visible-face bits at byte
// 6 and the index into kv6_normals at byte 7.
static constexpr size_t KV6_RECORD = 8;
static constexpr int KV6_VERTICES_PER_VOXEL = 24; // 6 faces x 4
// Colour gain of the held block: a base byte of 111 (the block model's grey) maps to full brightness.
static constexpr float KV6_TINT_GAIN = 2.3068051F;

// Faces in meshing order, with their brightness.
static const struct {
    // Mask tested against a voxel's visfaces. The row number, 0 to 5, is the face number that
    // kv6_face_corners, kv6_face_axis and the faces list of a Kv6Mesh also use, so the tables must
    // keep the same order.
    uint8_t bit;
    // Multiplied into the vertex colours by kv6_quad, on top of the OpenGL lighting, so sides stay
    // distinguishable even where the voxel normals are alike.
    float brightness;
} kv6_faces[6] = {
    {KV6_FACE_TOP, 1.0F},   {KV6_FACE_BOTTOM, 0.6F}, {KV6_FACE_NEG_Y, 0.95F},
    {KV6_FACE_POS_Y, 0.9F}, {KV6_FACE_NEG_X, 0.85F}, {KV6_FACE_POS_X, 0.8F},
};

// Corners of each face as offsets (0 or 1 of the voxel size) on model X, Y, Z,
// counter-clockwise seen from outside.
static const uint8_t kv6_face_corners[6][4][3] = {
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, // +Y
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, // -Y
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, // -Z
    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, // +Z
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, // -X
    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, // +X
};

// Shared exit for each failed check in kv6_load: it leaves the model empty instead of half filled,
// and returns false so that the caller can return its result directly.
static bool kv6_refuse(Kv6Model* model, const char* name, const char* reason) {
    printf("Could not load model %s: %s\n", name, reason);
    kv6_clear(model);
    return false;
}

// Drops the meshes through kv6_rebuild before the voxels, then zeroes sizes and pivots. scale and
// colorize survive, so a model can be loaded again without being set up again. The voxel pointer
// must be null or come from malloc.
void kv6_clear(Kv6Model* model) {
    kv6_rebuild(model);
    free(model->voxels);
    model->voxels = nullptr;
    model->voxel_count = 0;
    model->xsiz = model->ysiz = model->zsiz = 0;
    model->xpiv = model->ypiv = model->zpiv = 0.0F;
}

// Validates the whole layout first, then fills a separate voxel array, and hands it to the model
// once every record has passed. The bytes stay the caller's and are not kept.
bool kv6_load(Kv6Model* model, const uint8_t* bytes, size_t size, const char* name) {
    kv6_clear(model);
    // The length test comes before memcmp and the header reads, which would otherwise run past a
    // short buffer. Null bytes end here too.
    if (!bytes || size < KV6_HEADER || memcmp(bytes, "Kvxl", 4) != 0)
        return kv6_refuse(model, name, "not a KV6 file");
    uint32_t xsiz = buffer_read32(bytes, 4), ysiz = buffer_read32(bytes, 8), zsiz = buffer_read32(bytes, 12);
    if (xsiz > KV6_MAX_SIZE || ysiz > KV6_MAX_SIZE || zsiz > KV6_MAX_SIZE)
        return kv6_refuse(model, name, "model too large");
    uint32_t count = buffer_read32(bytes, 28);
    // Both sides in 64 bits: count and the sizes come straight from the file.
    uint64_t columns_at = KV6_HEADER + static_cast<uint64_t>(count) * KV6_RECORD + 4ull * xsiz;
    // The voxel records are followed by 4 bytes per x, which are skipped unread, and then by one
    // 16-bit voxel count per column. With 5 voxels and a base of 2 by 3, the counts start at 32 +
    // 40 + 8 = 80 and end at 92.
    uint64_t end = columns_at + 2ull * xsiz * ysiz;
    if (end > size)
        return kv6_refuse(model, name, "file too short");
    if (count > static_cast<uint32_t>(KV6_MAX_VOXELS))
        return kv6_refuse(model, name, "too many voxels");
    // The first factor is widened so that the product of the three sizes is computed in 64 bits
    // and cannot wrap to a small number.
    if (static_cast<uint64_t>(count) > static_cast<uint64_t>(xsiz) * ysiz * zsiz)
        return kv6_refuse(model, name, "more voxels than the model holds");

    // Every column must fit the model's height, and the columns must account for every voxel.
    uint64_t total = 0;
    // The column counts drive the fill loop below. Once their sum equals count, that loop cannot
    // write past the voxel array or read records beyond the ones covered by the length check.
    for (uint32_t c = 0; c < xsiz * ysiz; c++) {
        uint16_t n = buffer_read16(bytes, static_cast<size_t>(columns_at) + 2 * c);
        if (n > zsiz)
            return kv6_refuse(model, name, "column longer than the model");
        total += n;
    }
    if (total != count)
        return kv6_refuse(model, name, "column counts do not match the voxel count");

    // An empty model is valid: it keeps a null voxel pointer and a count of 0, and malloc is not
    // called with size 0.
    Kv6Voxel* voxels = nullptr;
    if (count > 0) {
        voxels = static_cast<Kv6Voxel*>(malloc(sizeof(Kv6Voxel) * count));
        CHECK_ALLOCATION_NAMED(voxels, "kv6_load");
    }
    size_t record = KV6_HEADER;
    size_t column = static_cast<size_t>(columns_at);
    // A record carries no x or y. They follow from the order of the file, with x outermost, then
    // y, then the voxels of that column, so record, v and column must advance in step.
    for (uint32_t x = 0, v = 0; x < xsiz; x++)
        for (uint32_t y = 0; y < ysiz; y++, column += 2) {
            uint16_t n = buffer_read16(bytes, column);
            for (uint16_t k = 0; k < n; k++, v++, record += KV6_RECORD) {
                uint16_t z = buffer_read16(bytes, record + 4);
                if (z >= zsiz) {
                    // The model does not own the array yet, so kv6_refuse would not release it.
                    free(voxels);
                    return kv6_refuse(model, name, "voxel outside the model");
                }
                Kv6Voxel& out = voxels[v];
                out.x = static_cast<uint16_t>(x);
                out.y = static_cast<uint16_t>(y);
                // Turns the file's z, which counts downward, into one that counts upward: in a
                // model 10 high, file z 0 becomes 9 and file z 9 becomes 0. The test above keeps
                // the result from going negative.
                out.z = static_cast<int16_t>(zsiz - 1 - z);
                out.visfaces = bytes[record + 6];
                // The top byte of the file's colour word is dropped and replaced by the normal
                // index, so one word holds 0xNNRRGGBB. Code that asks for the colour alone has to
                // mask with 0xFFFFFF.
                out.color =
                    (buffer_read32(bytes, record) & 0xFFFFFF) | (static_cast<uint32_t>(bytes[record + 7]) << 24);
            }
        }

    model->xsiz = static_cast<uint16_t>(xsiz);
    model->ysiz = static_cast<uint16_t>(ysiz);
    model->zsiz = static_cast<uint16_t>(zsiz);
    model->xpiv = buffer_readf(bytes, 16);
    model->ypiv = buffer_readf(bytes, 20);
    // The pivot is mirrored like the voxels, but as a position rather than a cell, hence no minus
    // 1: in a model 10 high, a file pivot of 2.5 becomes 7.5.
    model->zpiv = static_cast<float>(zsiz) - buffer_readf(bytes, 24);
    model->voxels = voxels;
    model->voxel_count = static_cast<int>(count);
    return true;
}

// The loaded buffer belongs to this function and can be freed straight away, since kv6_load copies
// what it keeps. A null buffer needs no test here because kv6_load refuses it.
bool kv6_load_file(Kv6Model* model, const char* path) {
    size_t size = 0;
    uint8_t* bytes = file_load(path, &size);
    const bool ok = kv6_load(model, bytes, size, path);
    free(bytes);
    return ok;
}

// A model whose file is refused stays empty and the loop goes on with the next one. has_display is
// cleared ahead of the load because kv6_load reads it, through kv6_clear, to decide whether there
// are meshes to release.
void kv6_init() {
    for (const auto& file : kv6_files) {
        Kv6Model* model = file.model;
        model->has_display = 0;
        model->colorize = 0;
        model->scale = file.scale;
        kv6_load_file(model, paths_file(PathsKind::ASSET, file.path).c_str());
    }
    // Has to be set before the model is first rendered: kv6_build and kv6_rebuild choose by this
    // flag between kept arrays and display lists, so it must not change while has_display is 1.
    model_block.colorize = 1;
}

// Scales by 128 and clamps, because +1.0 would give 128, which an int8_t cannot hold: 1.0 becomes
// 127, 0.5 becomes 64 and -1.0 becomes -128.
static int8_t kv6_normal_byte(float n) {
    return static_cast<int8_t>(std::clamp(static_cast<int>(n * 128.0F), -128, 127));
}

// The colour of a voxel in a team slot: black voxels show the team's colour darkened (slot 2: black).
static void kv6_voxel_rgb(const Kv6Voxel& v, int slot, const uint8_t team_colors[2][3], uint8_t rgb[3]) {
    // The mask removes the normal index, so a black voxel counts as black whatever its normal. A
    // team colour component of 200 then gives 150.
    if ((v.color & 0xFFFFFF) != 0) {
        rgb[0] = (v.color >> 16) & 0xFF;
        rgb[1] = (v.color >> 8) & 0xFF;
        rgb[2] = v.color & 0xFF;
        return;
    }
    for (int k = 0; k < 3; k++)
        rgb[k] = slot == 0 || slot == 1 ? static_cast<uint8_t>(team_colors[slot][k] * 0.75F) : 0;
}

// A voxel's normal in model axes (file y becomes model Z, the upward z model Y), as bytes.
static void kv6_voxel_normal(const Kv6Voxel& v, int8_t out[3]) {
    const float* normal = kv6_normals[v.color >> 24];
    out[0] = kv6_normal_byte(normal[0]);
    // Negated because loading turned the z axis over while the normal table still has the file's
    // direction.
    out[1] = kv6_normal_byte(-normal[2]);
    out[2] = kv6_normal_byte(normal[1]);
}

// A voxel's corner nearest the origin in model axes, in voxels.
static void kv6_voxel_cell(const Kv6Voxel& v, int cell[3]) {
    cell[0] = v.x;
    cell[1] = v.z;
    cell[2] = v.y;
}

// Appends the quad of face f spanning size[] voxels from cell (model axes) at vertex n.
static void kv6_quad(const Kv6Model* model, int f, const int cell[3], const int size[3], const uint8_t rgb[3],
                     const int8_t normal[3], int n, float* vertices, uint8_t* colors, int8_t* normals) {
    // Writes four vertices: 12 floats, 16 colour bytes and 12 normal bytes, for which the caller
    // must have made room. Every corner gets the same normal and colour.
    const float s = model->scale;
    const float pivot[3] = {model->xpiv, model->zpiv, model->ypiv};
    const float light = kv6_faces[f].brightness;
    for (int c = 0; c < 4; c++, n++) {
        for (int k = 0; k < 3; k++) {
            // The near corner relative to the pivot, in mesh units. With cell 3, pivot 1.5 and
            // scale 0.1 it is 0.15, and a far corner of a quad 2 voxels wide lies at 0.35.
            const float base = (static_cast<float>(cell[k]) - pivot[k]) * s;
            vertices[n * 3 + k] = base + static_cast<float>(kv6_face_corners[f][c][k] * size[k]) * s;
            normals[n * 3 + k] = normal[k];
        }
        // Brightness is applied here once: a component of 200 on a bottom face (0.6) is stored as
        // 120.
        for (int k = 0; k < 3; k++)
            colors[n * 4 + k] = static_cast<uint8_t>(static_cast<float>(rgb[k]) * light);
        colors[n * 4 + 3] = 255;
    }
}

// Emits one quad per visible face, voxel by voxel, and returns the number of vertices written. The
// arrays need room for 24 vertices per voxel, the case where all six faces show. The slot changes
// colours only, so the count is the same for each slot.
int kv6_mesh(const Kv6Model* model, int slot, const uint8_t team_colors[2][3], float* vertices, uint8_t* colors,
             int8_t* normals) {
    static constexpr int one[3] = {1, 1, 1};
    int n = 0;
    for (int i = 0; i < model->voxel_count; i++) {
        const Kv6Voxel& v = model->voxels[i];
        uint8_t rgb[3];
        int8_t normal[3];
        int cell[3];
        kv6_voxel_rgb(v, slot, team_colors, rgb);
        kv6_voxel_normal(v, normal);
        kv6_voxel_cell(v, cell);
        for (int f = 0; f < 6; f++)
            if (v.visfaces & kv6_faces[f].bit) {
                kv6_quad(model, f, cell, one, rgb, normal, n, vertices, colors, normals);
                n += 4;
            }
    }
    return n;
}

// The axis a face looks along (model X 0, Y 1, Z 2), in meshing order.
static constexpr int kv6_face_axis[6] = {1, 1, 2, 2, 0, 0};

// Builds the mesh with neighbouring faces of equal look joined into larger rectangles. Each of the
// six directions is handled alone: gather its faces, sort them, then grow a rectangle from the
// first face not yet taken. With by_normal faces join only if their normal index also matches;
// without it colour is enough and the quad gets an averaged normal. The result has one faces entry
// per quad and four vertices per entry in size.
Kv6Mesh kv6_mesh_merged(const Kv6Model* model, int slot, const uint8_t team_colors[2][3], bool by_normal) {
    // One face: its plane (axis coordinate), its place in the plane (u, w) and what it looks like.
    struct Face {
        int plane, w, u;
        uint32_t look; // colour 0xRRGGBB and normal index
        int voxel;
        // look is left out of the order on purpose, so that find can search by place alone with a
        // dummy look and compare the real one afterwards.
        bool operator<(const Face& o) const {
            return plane != o.plane ? plane < o.plane : (w != o.w ? w < o.w : u < o.u);
        }
    };
    Kv6Mesh mesh;
    std::vector<Face> faces;
    std::vector<uint8_t> taken;
    for (int f = 0; f < 6; f++) {
        // a is the axis the face looks along, and the other two span its plane. For a top face a
        // is 1, so u runs along Z and w along X.
        const int a = kv6_face_axis[f], ua = (a + 1) % 3, wa = (a + 2) % 3;
        faces.clear();
        for (int i = 0; i < model->voxel_count; i++) {
            const Kv6Voxel& v = model->voxels[i];
            if (!(v.visfaces & kv6_faces[f].bit))
                continue;
            uint8_t rgb[3];
            int cell[3];
            kv6_voxel_rgb(v, slot, team_colors, rgb);
            kv6_voxel_cell(v, cell);
            // The colour is the one after team substitution, so merging can differ between slots.
            // Colour 0x102030 with normal index 5 gives 0x10203005, and without by_normal the low
            // byte is 0.
            const uint32_t look =
                (static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]) << 8 | (by_normal ? v.color >> 24 : 0);
            faces.push_back({cell[a], cell[wa], cell[ua], look, i});
        }
        // The sort serves both the binary search in find and the sweep below. As the sweep meets
        // faces in rising w and u, growing towards higher u and w is enough: whatever comes
        // earlier in the order is already in a quad.
        std::sort(faces.begin(), faces.end());
        taken.assign(faces.size(), 0);
        // The face at (plane, w, u) that is not yet in a quad and looks like look, or -1.
        auto find = [&](int plane, int w, int u, uint32_t look) {
            const Face key{plane, w, u, 0, 0};
            auto it = std::lower_bound(faces.begin(), faces.end(), key);
            if (it == faces.end() || it->plane != plane || it->w != w || it->u != u || it->look != look)
                return -1;
            const int k = static_cast<int>(it - faces.begin());
            return taken[k] ? -1 : k;
        };
        for (size_t i = 0; i < faces.size(); i++) {
            if (taken[i])
                continue;
            const Face& first = faces[i];
            // The sum of the normals of the faces taken, model axes.
            float sum[3] = {};
            // Marks a face as used and adds its normal, with the same axis swap and sign as
            // kv6_voxel_normal. A face must be taken once only, or it would weigh double in the
            // average.
            auto take = [&](int k) {
                taken[k] = 1;
                const float* normal = kv6_normals[model->voxels[faces[k].voxel].color >> 24];
                sum[0] += normal[0];
                sum[1] -= normal[2];
                sum[2] += normal[1];
            };
            take(static_cast<int>(i));
            // Widest run along u, then as many rows along w as are whole.
            int width = 1, rows = 1;
            for (int k; (k = find(first.plane, first.w, first.u + width, first.look)) >= 0; width++)
                take(k);
            // A row is tested completely before any of it is taken, because taking cannot be
            // undone. If the run is 3 wide and only 2 faces of the next row match, the rectangle
            // stops and those 2 are left to start or join later quads.
            for (;; rows++) {
                bool whole = true;
                for (int k = 0; k < width && whole; k++)
                    whole = find(first.plane, first.w + rows, first.u + k, first.look) >= 0;
                if (!whole)
                    break;
                for (int k = 0; k < width; k++)
                    take(find(first.plane, first.w + rows, first.u + k, first.look));
            }
            const Kv6Voxel& v = model->voxels[first.voxel];
            uint8_t rgb[3];
            int8_t normal[3];
            int cell[3], size[3];
            kv6_voxel_rgb(v, slot, team_colors, rgb);
            kv6_voxel_normal(v, normal);
            // If the normals cancel out to length zero, there is no direction to normalise and the
            // first voxel's normal stays. With by_normal the joined faces share one normal, so
            // averaging is not needed.
            const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
            if (!by_normal && length > 0.0F)
                for (int k = 0; k < 3; k++)
                    normal[k] = kv6_normal_byte(sum[k] / length);
            kv6_voxel_cell(v, cell);
            // The thickness is one voxel along the facing axis, so the corner table picks the near
            // or far side of that layer. The first voxel is the lowest corner of the rectangle,
            // which is why its cell can serve as the quad's origin.
            size[a] = 1;
            size[ua] = width;
            size[wa] = rows;
            const size_t n = static_cast<size_t>(mesh.size);
            // The arrays grow before their data pointers are taken in the call below, since resize
            // may move them.
            mesh.vertices.resize((n + 4) * 3);
            mesh.colors.resize((n + 4) * 4);
            mesh.normals.resize((n + 4) * 3);
            kv6_quad(model, f, cell, size, rgb, normal, mesh.size, mesh.vertices.data(), mesh.colors.data(),
                     mesh.normals.data());
            mesh.faces.push_back(static_cast<uint8_t>(f));
            mesh.size += 4;
        }
    }
    return mesh;
}

// The area of quad q of a mesh, whose face looks along axis.
static float kv6_quad_area(const Kv6Mesh& mesh, size_t q, int axis) {
    // A quad is 4 corners of 3 floats, so quad q starts at 12 * q and its corner 2 lies 6 floats
    // further on. A quad of 0.3 by 0.2 gives 0.06.
    const float* v = &mesh.vertices[q * 12];
    float area = 1.0F;
    for (int k = 0; k < 3; k++)
        if (k != axis)
            area *= std::fabs(v[6 + k] - v[k]); // corners 0 and 2 are opposite
    return area;
}

Kv6Mesh kv6_mesh_box(const Kv6Mesh& mesh) {
    Kv6Mesh box;
    if (mesh.faces.empty())
        return box;
    float lo[3], hi[3];
    // Starting from the first vertex rather than from zero keeps the origin out of the bounds when
    // the mesh does not reach it.
    for (int k = 0; k < 3; k++)
        lo[k] = hi[k] = mesh.vertices[k];
    for (size_t i = 0; i < mesh.vertices.size(); i++) {
        lo[i % 3] = std::min(lo[i % 3], mesh.vertices[i]);
        hi[i % 3] = std::max(hi[i % 3], mesh.vertices[i]);
    }
    // The largest quad looking each way gives that side its colour and normal; the
    // quads looking along the longest axis make the outline seen along it.
    int longest = 0;
    // The comparison is strict, so on a tie the lower axis number wins.
    for (int k = 1; k < 3; k++)
        longest = hi[k] - lo[k] > hi[longest] - lo[longest] ? k : longest;
    int largest[6] = {-1, -1, -1, -1, -1, -1};
    float largest_area[6] = {}, outline = 0.0F;
    for (size_t q = 0; q < mesh.faces.size(); q++) {
        const int f = mesh.faces[q];
        const float area = kv6_quad_area(mesh, q, kv6_face_axis[f]);
        // The second test lets the first quad of a direction in even when its area is 0, so that
        // every direction present in the mesh gets a side.
        if (area > largest_area[f] || largest[f] < 0) {
            largest_area[f] = area;
            largest[f] = static_cast<int>(q);
        }
        // Only the positive direction of each axis is summed; adding the opposite faces as well
        // would count the outline twice.
        if (kv6_faces[f].bit == KV6_FACE_TOP || kv6_faces[f].bit == KV6_FACE_POS_Y ||
            kv6_faces[f].bit == KV6_FACE_POS_X)
            outline += kv6_face_axis[f] == longest ? area : 0.0F;
    }
    // A rod's box would stand out at its edges: its cross-section shrinks to the outline's area.
    float cross = 1.0F;
    for (int k = 0; k < 3; k++)
        cross *= k == longest ? 1.0F : hi[k] - lo[k];
    // The square root spreads the change over both cross axes: an outline of 0.01 in a
    // cross-section of 0.04 gives 0.5, so half of each width leaves a quarter of the area. An
    // outline at least as large as the cross-section leaves the box at full size.
    const float shrink = cross > outline && cross > 0.0F ? std::sqrt(outline / cross) : 1.0F;
    for (int k = 0; k < 3; k++) {
        const float middle = 0.5F * (lo[k] + hi[k]), half = 0.5F * (hi[k] - lo[k]) * (k == longest ? 1.0F : shrink);
        lo[k] = middle - half;
        hi[k] = middle + half;
    }
    for (int f = 0; f < 6; f++) {
        if (largest[f] < 0)
            continue;
        // The side copies the normal and colour of the first vertex of its quad, at 12 normal
        // bytes and 16 colour bytes per quad. That quad looks the same way, so any face brightness
        // in its colour already suits this side and is not applied again.
        const size_t q = static_cast<size_t>(largest[f]);
        for (int c = 0; c < 4; c++) {
            for (int k = 0; k < 3; k++) {
                box.vertices.push_back(kv6_face_corners[f][c][k] ? hi[k] : lo[k]);
                box.normals.push_back(mesh.normals[q * 12 + static_cast<size_t>(k)]);
            }
            for (int k = 0; k < 4; k++)
                box.colors.push_back(mesh.colors[q * 16 + static_cast<size_t>(k)]);
        }
        box.faces.push_back(static_cast<uint8_t>(f));
        box.size += 4;
    }
    return box;
}

// Tints the first half of the colour array from the untouched copy in the second half. Reading
// from the copy keeps repeated calls from multiplying tint upon tint. It needs the arrays that
// kv6_build keeps for a model with colorize set.
void kv6_colorize(Kv6Model* model) {
    const float tint[3] = {model->red, model->green, model->blue};
    const uint8_t* base = model->colors + static_cast<size_t>(model->size) * 4;
    for (int i = 0; i < model->size; i++) {
        // The product is capped before the cast because a uint8_t cannot hold more than 255: a
        // base of 111 with tint 1.0 comes to about 256 and is stored as 255, while tint 0.5 gives
        // 128.
        for (int c = 0; c < 3; c++)
            model->colors[i * 4 + c] =
                static_cast<uint8_t>(std::min(255.0F, static_cast<float>(base[i * 4 + c]) * tint[c] * KV6_TINT_GAIN));
        model->colors[i * 4 + 3] = 255;
    }
}

// Nulls the pointers after freeing, so a second call does nothing and kv6_build can start afresh.
static void kv6_free_arrays(Kv6Model* model) {
    free(model->colors);
    free(model->vertices);
    free(model->normals);
    model->colors = nullptr;
    model->vertices = nullptr;
    model->normals = nullptr;
    model->size = 0;
}

// Meshes the voxels once per slot into the same arrays. An ordinary model uploads each pass to its
// own display list and then frees the arrays, which glx_displaylist_update allows. A model with
// colorize set creates no display list and keeps the arrays of the last pass, slot 2, where black
// voxels stay black under any tint.
static void kv6_build(Kv6Model* model) {
    // At least one byte each, so that an empty model still gets its (empty) meshes.
    size_t vertices = static_cast<size_t>(model->voxel_count) * KV6_VERTICES_PER_VOXEL;
    model->vertices = static_cast<float*>(malloc(std::max<size_t>(1, vertices * 3 * sizeof(float))));
    CHECK_ALLOCATION_NAMED(model->vertices, "kv6_render");
    // Twice the room of one colour set: the second half holds the base colours for kv6_colorize.
    // Other models simply leave it unused.
    model->colors = static_cast<uint8_t*>(malloc(std::max<size_t>(1, vertices * 4 * 2)));
    CHECK_ALLOCATION_NAMED(model->colors, "kv6_render");
    model->normals = static_cast<int8_t*>(malloc(std::max<size_t>(1, vertices * 3)));
    CHECK_ALLOCATION_NAMED(model->normals, "kv6_render");

    const uint8_t(&team_colors)[2][3] = kv6_team_colors;
    if (!model->colorize)
        for (GlxDisplayList& list : model->display_list)
            glx_displaylist_create(&list);
    int count = 0;
    for (int slot = 0; slot < 3; slot++) {
        count = kv6_mesh(model, slot, team_colors, model->vertices, model->colors, model->normals);
        if (!model->colorize)
            glx_displaylist_update(&model->display_list[slot], static_cast<size_t>(count), GLX_FORMAT_FLOAT,
                                   model->colors, model->vertices, model->normals);
    }
    if (model->colorize) {
        // The copy starts right after the vertices actually written, not at the middle of the
        // allocation, because kv6_colorize looks for it at size * 4. Hidden faces make count
        // smaller than the room allocated, so the copy fits.
        memcpy(model->colors + static_cast<size_t>(count) * 4, model->colors, static_cast<size_t>(count) * 4);
        model->size = count;
    } else {
        kv6_free_arrays(model);
    }
    model->has_display = 1;
}

// One directional light, the vertex colour as ambient and diffuse, normals made unit after the matrix.
static void kv6_lighting(bool on) {
    // Everything switched on below is switched off again after the draw, so that later drawing is
    // not lit by accident.
    if (!on) {
        glDisable(GL_NORMALIZE);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        return;
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_NORMALIZE);
}

// Quads from client arrays; the normals are GL_BYTE or GL_FLOAT.
static void kv6_draw_client_arrays(int count, int stride, const void* vertices, const void* colors, GLenum normal_type,
                                   const void* normals) {
    // A stride of 0 means tightly packed; otherwise it is the byte distance between vertices in
    // interleaved data. The pointers count as memory addresses only while no buffer is bound to
    // GL_ARRAY_BUFFER. count is in vertices, four to a quad.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, vertices);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, colors);
    glNormalPointer(normal_type, stride, normals);
    glDrawArrays(GL_QUADS, 0, count);
    // A client array left enabled would make later draw calls read through these pointers, which
    // may have been freed by then.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void kv6_render(Kv6Model* model, unsigned char team) {
    // The call that builds the meshes returns without drawing; the model appears from the next
    // call on. The same holds after kv6_rebuild has dropped them.
    if (!model->has_display) {
        kv6_build(model);
        return;
    }
    kv6_lighting(true);
    if (model->colorize) {
        // Runs at every draw, so a change to the model's red, green or blue shows at once without
        // a rebuild.
        kv6_colorize(model);
        kv6_draw_client_arrays(model->size, 0, model->vertices, model->colors, GL_BYTE, model->normals);
    } else {
        // Slots 0 and 1 are the teams and 2 is the one with black in place of the team colour. The
        // remainder keeps the index inside the three lists: 5 becomes 2.
        glx_displaylist_draw(&model->display_list[team % 3], GLX_FORMAT_FLOAT);
    }
    kv6_lighting(false);
}

// Draws vertices the caller has prepared under the same lighting as the models. Normals are floats
// here, unlike the byte normals of kv6_render, and stride is shared by all three arrays.
void kv6_render_arrays(int count, int stride, const float* vertices, const uint8_t* colors, const float* normals) {
    if (count <= 0)
        return;
    kv6_lighting(true);
    kv6_draw_client_arrays(count, stride, vertices, colors, GL_FLOAT, normals);
    kv6_lighting(false);
}

float kv6_light(int x, int y, int z) {
    // Negative coordinates are never passed to the map. They get 0.5, the same as a map_sunblock
    // result of 1.
    if (x < 0 || y < 0 || z < 0)
        return 0.5F;
    return 0.5F * map_sunblock(x, y, z);
}

// Sets the brightness of light 0 for the draws that follow, so it belongs before kv6_render, which
// enables the light but leaves its colour alone. The values stay in force until the next call.
void kv6_calclight(int x, int y, int z) {
    float f = kv6_light(x, y, z);
    const float light[4] = {f, f, f, 1.0F};
    glLightfv(GL_LIGHT0, GL_AMBIENT, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light);
}

// Carries the eight corners of the model's bounds through the current matrix and tests the ray
// against the upright box around them. The matrix must therefore be the one the model is drawn
// with, and the ray must be in the space it leads to. For a turned model that box is larger than
// the model, so a hit does not prove that a voxel was struck.
bool kv6_intersection(const Kv6Model* model, const Ray* ray) {
    AABB box = {};
    for (int i = 0; i < 8; i++) {
        // The bits of i choose the far side on each axis: 5 means far in x and in file y, but near
        // in height. The sizes are put in model axis order, as in kv6_quad.
        float v[4] = {((i & 1) ? model->xsiz : 0) - model->xpiv, ((i & 2) ? model->zsiz : 0) - model->zpiv,
                      ((i & 4) ? model->ysiz : 0) - model->ypiv, 1.0F};
        for (int k = 0; k < 3; k++)
            v[k] *= model->scale;
        matrix_vector(v);
        // Corner 0 sets all six bounds, because the zeros the box starts with would otherwise pull
        // the origin into it.
        if (i == 0 || v[0] < box.min_x)
            box.min_x = v[0];
        if (i == 0 || v[1] < box.min_y)
            box.min_y = v[1];
        if (i == 0 || v[2] < box.min_z)
            box.min_z = v[2];
        if (i == 0 || v[0] > box.max_x)
            box.max_x = v[0];
        if (i == 0 || v[1] > box.max_y)
            box.max_y = v[1];
        if (i == 0 || v[2] > box.max_z)
            box.max_z = v[2];
    }
    return aabb_intersection_ray(&box, ray);
}

// Only releases the meshes; the next kv6_render builds them again from the voxels, which are kept.
// Without meshes it does nothing, so it may be called on a model that was never drawn.
void kv6_rebuild(Kv6Model* model) {
    if (!model->has_display)
        return;
    if (model->colorize)
        kv6_free_arrays(model);
    else
        for (GlxDisplayList& list : model->display_list)
            glx_displaylist_destroy(&list);
    model->has_display = 0;
}

// Copies the colours, so the caller's array need not outlive the call, and then drops the meshes
// that have the old ones baked in.
void kv6_set_team_colors(const uint8_t colors[2][3]) {
    for (int t = 0; t < 2; t++)
        for (int c = 0; c < 3; c++)
            kv6_team_colors[t][c] = colors[t][c];
    kv6_rebuild_all();
}

// Stops after the models that carry team colours, so those must stay at the front of kv6_files; a
// team-coloured model placed further back would keep its old colours.
void kv6_rebuild_all() {
    for (int i = 0; i < KV6_TEAM_MODEL_COUNT; i++)
        kv6_rebuild(kv6_files[i].model);
}
