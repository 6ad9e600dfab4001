#pragma once
// Float to integer without undefined behaviour: a value received from a server may
// be any finite float (or worse), and converting one beyond int's range is undefined.

// Truncates toward zero like static_cast<int>, but holds the result within
// +-2^30 (far outside any map, with room for small offsets); NaN gives -2^30.
inline int num_trunc(float v) {
    constexpr float far = 1073741824.0f;
    if (!(v > -far))
        return -1073741824;
    if (!(v < far))
        return 1073741824;
    return static_cast<int>(v);
}
