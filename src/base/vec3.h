#pragma once
// Three floats: a point, a direction or a velocity. Which frame it is in (the
// client's, y up, or the wire's, z down) is the holder's to say; the
// conversions live with the packet codec.

struct Vec3f {
    float x, y, z;
};
