// The WAV loader path on arbitrary bytes: libsndfile reads them from memory;
// a sound is refused or gives mono samples within the frame limit, as many as
// the body holds (8, 16, 24 or 32-bit PCM or float, converted to 16 bits).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1)); // exact size
    memcpy(copy, data, size);
    std::vector<int16_t> samples = {1, 2, 3};
    int rate = -1;
    SoundWavResult r = sound_wav_decode_bytes(copy, size, &samples, &rate);
    free(copy);
    if (r == SOUND_WAV_MISSING)
        __builtin_trap();
    if (r == SOUND_WAV_BAD && !samples.empty())
        __builtin_trap();
    // An 8-bit body holds a sample a byte: never more samples than bytes.
    if (r == SOUND_WAV_OK && (samples.empty() || rate < 1 || rate > 192000 || samples.size() > size))
        __builtin_trap();
    return 0;
}
