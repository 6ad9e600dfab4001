// GL half of the tracers: each live one as its weapon's model along its path.
#include "game/game_map.h"
#include "game/tracer.h"
#include "render/kv6.h"
#include "render/matrix.h"

namespace {

Kv6Model* tracer_model(uint8_t type) {
    switch (type) {
    case 0:
        return &model_semi_tracer;
    case 1:
        return &model_smg_tracer;
    case 2:
        return &model_shotgun_tracer;
    default:
        return nullptr;
    }
}

} // namespace

void tracer_render() {
    for (const Tracer& t : game_map.tracers) {
        Kv6Model* model = t.alive ? tracer_model(t.type) : nullptr;
        if (!model)
            continue;
        matrix_push();
        matrix_translate(t.x, t.y, t.z);
        matrix_point_at(t.dx, t.dy, t.dz);
        matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
        matrix_upload();
        kv6_render(model, 255);
        matrix_pop();
    }
}
