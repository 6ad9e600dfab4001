// Synthesis primitives and the WAV encoder (libsndfile writing to memory).
#include "synth.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Sounds are plain float vectors, and times in seconds become sample counts through samples().
// Sources return a new buffer, while envelopes, filters and effects change one in place, so
// recipes chain them freely. Values may go beyond 1 along the way, because only wave_wav clamps.
// No state is kept between calls: oscillator phase, filter history and delay lines live inside one
// call, and randomness comes only from the generator passed in. The encoder hands libsndfile a set
// of callbacks that act on a byte vector.
constexpr float PI = 3.14159265f;
constexpr float DT = 1.0f / float(SYNTH_RATE);

// Negative times count as zero and fractions are dropped: 0.001 s is 44 samples.
size_t samples(float s) { return size_t(std::max(0.0f, s) * float(SYNTH_RATE)); }

// Two-pole filter section. set() changes only the coefficients and keeps the history, so a sweep
// can retune it in mid-signal without a jump back to silence.
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(Filter k, float f, float q) {
        // The upper limit is 19845 Hz. Past half the sample rate sin(w) turns negative and the
        // filter would become unstable.
        f = std::clamp(f, 10.0f, float(SYNTH_RATE) * 0.45f);
        float w = 2 * PI * f * DT, cw = std::cos(w), sw = std::sin(w), al = sw / (2 * q), a0 = 1 + al;
        switch (k) {
        case Filter::LOW:
            b0 = (1 - cw) / 2;
            b1 = 1 - cw;
            b2 = (1 - cw) / 2;
            break;
        case Filter::HIGH:
            b0 = (1 + cw) / 2;
            b1 = -(1 + cw);
            b2 = (1 + cw) / 2;
            break;
        case Filter::BAND:
            // This form has a gain of 1 at the centre whatever q is, so a higher q narrows the
            // band and leaves noise quieter.
            b0 = al;
            b1 = 0;
            b2 = -al;
            break;
        }
        a1 = -2 * cw;
        a2 = 1 - al;
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 /= a0;
        a2 /= a0;
    }
    float run(float x) {
        float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// In-memory file for libsndfile's virtual I/O.
struct MemFile {
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};
sf_count_t mem_len(void* u) { return sf_count_t(static_cast<MemFile*>(u)->bytes.size()); }
sf_count_t mem_seek(sf_count_t off, int whence, void* u) {
    auto* m = static_cast<MemFile*>(u);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : sf_count_t(m->bytes.size());
    // A position past the end is allowed; the next write there makes resize fill the gap with
    // zeros.
    m->pos = std::max<sf_count_t>(0, base + off);
    return m->pos;
}
sf_count_t mem_read(void* p, sf_count_t n, void* u) {
    auto* m = static_cast<MemFile*>(u);
    sf_count_t avail = std::max<sf_count_t>(0, sf_count_t(m->bytes.size()) - m->pos), k = std::min(n, avail);
    std::memcpy(p, m->bytes.data() + m->pos, size_t(k));
    m->pos += k;
    return k;
}
sf_count_t mem_write(const void* p, sf_count_t n, void* u) {
    auto* m = static_cast<MemFile*>(u);
    // Grows only when the write passes the end, so going back to rewrite the header leaves the
    // samples in place.
    if (size_t(m->pos + n) > m->bytes.size())
        m->bytes.resize(size_t(m->pos + n));
    std::memcpy(m->bytes.data() + m->pos, p, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t mem_tell(void* u) { return static_cast<MemFile*>(u)->pos; }
} // namespace

Wave wave_make(float seconds) { return Wave(samples(seconds), 0.0f); }

void wave_mix(Wave& dst, const Wave& src, float t, float gain) {
    // src must not be dst itself, since growing dst would change src under the loop; gunshot mixes
    // in a copy for this reason.
    size_t at = samples(t);
    if (dst.size() < at + src.size())
        dst.resize(at + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); i++)
        dst[at + i] += src[i] * gain;
}

void wave_normalize(Wave& w, float peak) {
    float m = 0;
    for (float v : w)
        m = std::max(m, std::fabs(v));
    if (m > 1e-9f)
        for (float& v : w)
            v *= peak / m;
}

void wave_dcblock(Wave& w) {
    const float k = std::exp(-2 * PI * 20.0f * DT);
    float px = 0, py = 0;
    for (float& v : w) {
        float y = v - px + k * py;
        // Keeps the input sample, which must be saved before v is overwritten with the output.
        px = v;
        py = y;
        v = y;
    }
}

void wave_trim(Wave& w, float floor) {
    float m = 0;
    for (float v : w)
        m = std::max(m, std::fabs(v));
    size_t end = w.size();
    // With <= a silent buffer is cut down as well (0 <= 0). At least one sample is kept, so the
    // result is never empty.
    while (end > 0 && std::fabs(w[end - 1]) <= m * floor)
        end--;
    w.resize(std::max<size_t>(end, 1));
}

void wave_fade(Wave& w, float in_s, float out_s) {
    size_t a = std::min(w.size(), samples(in_s)), b = std::min(w.size(), samples(out_s));
    for (size_t i = 0; i < a; i++)
        w[i] *= float(i) / float(a);
    for (size_t i = 0; i < b; i++)
        w[w.size() - 1 - i] *= float(i) / float(b);
}

std::vector<uint8_t> wave_wav(const Wave& w) {
    MemFile m;
    SF_VIRTUAL_IO io = {mem_len, mem_seek, mem_read, mem_write, mem_tell};
    SF_INFO info{};
    info.samplerate = SYNTH_RATE;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &m);
    if (!f) {
        std::printf("assetgen: could not encode a sound: %s\n", sf_strerror(nullptr));
        return {};
    }
    std::vector<short> pcm(w.size());
    // Both ends of the range map evenly, 1.0 to 32767 and -1.0 to -32767, so -32768 is not
    // produced.
    for (size_t i = 0; i < w.size(); i++)
        pcm[i] = short(std::lround(std::clamp(w[i], -1.0f, 1.0f) * 32767.0f));
    sf_writef_short(f, pcm.data(), sf_count_t(pcm.size()));
    // Closing completes the header through the callbacks, so it must come before m.bytes is
    // returned.
    sf_close(f);
    return m.bytes;
}

Wave noise_white(float seconds, AssetRand& r) {
    Wave w = wave_make(seconds);
    for (float& v : w)
        v = r.sym();
    return w;
}

Wave noise_brown(float seconds, AssetRand& r) {
    Wave w = wave_make(seconds);
    float acc = 0;
    for (float& v : w) {
        // The 0.985 leak pulls the running sum back to zero, which bounds it at 0.15 / 0.015 = 10
        // times the largest draw.
        acc = acc * 0.985f + r.sym() * 0.15f;
        v = acc;
    }
    return w;
}

Wave osc(float seconds, float f0, float f1, int shape) {
    Wave w = wave_make(seconds);
    double ph = 0;
    float n = float(std::max<size_t>(1, w.size()));
    for (size_t i = 0; i < w.size(); i++) {
        // The ramp is even in pitch: 62 to 32 Hz passes about 44.5 Hz halfway. The ratio needs a
        // nonzero f0 and an f1 of the same sign.
        float f = f0 * std::pow(f1 / f0, float(i) / n);
        // Phase is summed in cycles instead of computed from time, so it stays continuous while f
        // changes; wrapping it keeps the precision.
        ph += double(f * DT);
        ph -= std::floor(ph);
        float p = float(ph);
        switch (shape) {
        case 0:
            w[i] = std::sin(2 * PI * p);
            break;
        case 1:
            w[i] = 1 - 4 * std::fabs(p - 0.5f);
            break;
        case 2:
            w[i] = 2 * p - 1;
            break;
        default:
            w[i] = p < 0.5f ? 1.0f : -1.0f;
            break;
        }
    }
    return w;
}

// Every shaped part ends in a 4 ms fade, so cutting it off never clicks.
static void end_fade(Wave& w) {
    size_t n = std::min(w.size(), samples(0.004f));
    for (size_t i = 0; i < n; i++)
        w[w.size() - 1 - i] *= float(i) / float(n);
}

void env_exp(Wave& w, float attack, float tau) {
    // The test on attack also avoids a division by zero when attack is 0.
    env_fn(w, [&](float t) { return (t < attack ? t / attack : 1.0f) * std::exp(-std::max(0.0f, t - attack) / tau); });
    end_fade(w);
}

void env_ad(Wave& w, float attack, float hold, float release) {
    env_fn(w, [&](float t) {
        if (t < attack)
            return t / attack;
        if (t < attack + hold)
            return 1.0f;
        return std::max(0.0f, 1.0f - (t - attack - hold) / release);
    });
    end_fade(w);
}

void filter(Wave& w, Filter kind, float f0, float f1, float q) {
    Biquad b;
    float n = float(std::max<size_t>(1, w.size()));
    for (size_t i = 0; i < w.size(); i++) {
        // Retunes at sample 0 and then about every 0.7 ms. The first call is essential, as a fresh
        // Biquad passes its input through unchanged.
        if (i % 32 == 0)
            b.set(kind, f0 * std::pow(f1 / f0, float(i) / n), q);
        w[i] = b.run(w[i]);
    }
}

Wave ring(float seconds, const std::vector<float>& f, const std::vector<float>& tau, const std::vector<float>& g) {
    Wave w = wave_make(seconds);
    for (size_t k = 0; k < f.size(); k++)
        for (size_t i = 0; i < w.size(); i++) {
            float t = float(i) * DT;
            w[i] += g[k] * std::sin(2 * PI * f[k] * t) * std::exp(-t / tau[k]);
        }
    end_fade(w);
    return w;
}

// Four feedback delays run side by side, each fed from the dry w, and their mean is added to out.
// size stretches the delays and the tail: 1.6 makes the shortest 47.5 ms and adds 2.4 s. feedback
// must stay below 1 or the echoes would not die away.
void reverb(Wave& w, float size, float feedback, float damp_hz, float wet) {
    const float delays[4] = {0.0297f, 0.0371f, 0.0411f, 0.0437f};
    Wave out = w;
    out.resize(w.size() + samples(size * 1.5f), 0.0f);
    float damp = std::exp(-2 * PI * damp_hz * DT);
    for (float d : delays) {
        size_t n = std::max<size_t>(1, samples(d * size));
        std::vector<float> line(n, 0.0f);
        float lp = 0;
        size_t at = 0;
        for (size_t i = 0; i < out.size(); i++) {
            float x = i < w.size() ? w[i] : 0.0f, y = line[at];
            // The low-pass sits inside the loop, so each repeat comes back duller than the last.
            lp = y * (1 - damp) + lp * damp;
            line[at] = x + lp * feedback;
            at = (at + 1) % n;
            out[i] += y * wet * 0.25f;
        }
    }
    w = out;
}

void saturate(Wave& w, float drive) {
    // Dividing by tanh(drive) maps 1 to 1 while quieter samples gain: at drive 2, 0.5 becomes
    // about 0.79.
    float k = std::tanh(drive);
    for (float& v : w)
        v = std::tanh(drive * v) / k;
}

Wave voice(float seconds, float f0, float f1, float f1a, float f2a, float f1b, float f2b, AssetRand& r) {
    Wave src = wave_make(seconds);
    double ph = 0;
    float n = float(std::max<size_t>(1, src.size()));
    for (size_t i = 0; i < src.size(); i++) {
        float t = float(i) / n;
        // The pitch glides from f0 to f1 with a 1.2% vibrato at 5.5 Hz.
        float f = f0 * std::pow(f1 / f0, t) * (1.0f + 0.012f * std::sin(float(i) * DT * 2 * PI * 5.5f));
        ph += double(f * DT);
        ph -= std::floor(ph);
        src[i] = (1.0f - 2.0f * float(ph)) * 0.8f + r.sym() * 0.12f; // buzzy glottal source with breath
    }
    Wave out = wave_make(seconds);
    const float fa[2] = {f1a, f2a}, fb[2] = {f1b, f2b}, gain[2] = {1.0f, 0.55f};
    for (int k = 0; k < 2; k++) {
        // Each formant has its own filter history and reads the same untouched source, so the two
        // run in parallel.
        Biquad b;
        for (size_t i = 0; i < src.size(); i++) {
            if (i % 32 == 0) {
                float t = float(i) / n;
                b.set(Filter::BAND, fa[k] * std::pow(fb[k] / fa[k], t), 6.0f);
            }
            out[i] += b.run(src[i]) * gain[k];
        }
    }
    return out;
}
