// The 40 sound effects, synthesized at 44.1 kHz mono and written as 16-bit WAV. Each has its
// own fixed seed, so the files never change unless this code does; every sound is
// normalised below full scale (no clipping) and faded at both ends.
#include "assetgen.h"
#include "synth.h"

#include <cmath>
#include <vector>

namespace {

// Layers short parts into a float buffer with wave_mix: filtered noise, sine thumps, ringing
// partials and voices, each under its own envelope. The small builders at the top serve the
// recipes below and draw from a generator passed by reference, so the order and number of draws is
// part of a sound. assetgen_sounds runs the recipes in turn, and put trims, fades, levels and
// encodes each result before appending it. Levels within a recipe count only relative to each
// other, except ahead of saturate, where they also set the distortion.
constexpr float PI = 3.14159265f;

// A short filtered noise burst: the grain of most impacts.
Wave burst(AssetRand& r, float len, Filter kind, float f0, float f1, float q, float attack, float tau) {
    // One random value is drawn per sample, so a change of len shifts every later draw from r and
    // alters the rest of the sound.
    Wave w = noise_white(len, r);
    filter(w, kind, f0, f1, q);
    env_exp(w, attack, tau);
    return w;
}

// One grit grain (gravel, debris) of 20 ms at a random time within [t0, t0 + spread].
// Random values are drawn one statement at a time: argument order is unspecified in C++.
void grain(Wave& w, AssetRand& r, float hz, float hz_end, float t0, float spread, float gain) {
    // The start frequency is drawn before burst draws its noise; hz 2000 and a draw of 0.5 start
    // the band at 3000 Hz.
    Wave g = burst(r, 0.02f, Filter::BAND, hz + hz * r.unit(), hz_end, 2.0f, 0.0005f, 0.004f);
    float at = t0 + spread * r.unit();
    wave_mix(w, g, at, gain);
}

// Low body thump: a sine dropping in pitch.
Wave thump(float len, float f0, float f1, float tau) {
    Wave w = osc(len, f0, f1);
    env_exp(w, 0.002f, tau);
    return w;
}

// Mechanical click with a metallic ring (gun parts).
Wave click(AssetRand& r, float bright, float ringhz) {
    // bright scales only the noise band and ringhz only the partials: 1.2 and 2600 give noise
    // falling from 3000 to 2160 Hz over partials at 2600, 6006 and 9620 Hz.
    Wave w = burst(r, 0.06f, Filter::BAND, 2500 * bright, 1800 * bright, 1.5f, 0.0005f, 0.006f);
    wave_mix(w, ring(0.08f, {ringhz, ringhz * 2.31f, ringhz * 3.7f}, {0.02f, 0.012f, 0.008f}, {0.35f, 0.25f, 0.15f}),
             0);
    return w;
}

// Sliding metal on metal.
Wave scrape(AssetRand& r, float len, float f0, float f1) {
    Wave w = noise_white(len, r);
    filter(w, Filter::BAND, f0, f1, 3.0f);
    // The three shares add up to len, so the release reaches zero as the buffer ends: 0.024, 0.06
    // and 0.036 s for a 0.12 s scrape.
    env_ad(w, len * 0.2f, len * 0.5f, len * 0.3f);
    return w;
}

// n runs from 1 to 4 and picks both seed and pitch: p is 0.94, 1.0, 1.06 and 1.12, so the steps
// differ in grit as well as in tone.
Wave footstep(int n) {
    AssetRand r(100 + uint64_t(n));
    float p = 1.0f + 0.06f * float(n - 2);
    Wave w = burst(r, 0.16f, Filter::LOW, 1400 * p, 500 * p, 0.9f, 0.003f, 0.03f);
    wave_mix(w, thump(0.12f, 110 * p, 60 * p, 0.03f), 0, 0.8f);
    for (int i = 0; i < 7; i++) { // gravel under the sole
        Wave g = burst(r, 0.02f, Filter::BAND, 2500 + 1500 * r.unit(), 2000, 2.0f, 0.0005f, 0.004f);
        float at = 0.01f + 0.06f * r.unit();
        wave_mix(w, g, at, 0.25f + 0.2f * r.unit());
    }
    return w;
}

// A larger size lowers the noise bands and droplet pitch, adds droplets and raises the low body.
// Size 1 gives 10 droplets; size 1.8 gives 18, with pitches divided by about 1.34. It is a
// divisor, so it must be above zero.
Wave splash(AssetRand& r, float len, float size) {
    Wave w = noise_white(len, r);
    filter(w, Filter::BAND, 900 / size, 2600 / size, 0.8f);
    env_exp(w, 0.01f, len * 0.25f);
    int drops = int(10 * size);
    for (int i = 0; i < drops; i++) { // droplets: short rising blips
        float f = (600 + 1400 * r.unit()) / std::sqrt(size);
        Wave d = osc(0.03f, f, f * 1.8f);
        env_exp(d, 0.002f, 0.008f);
        wave_mix(w, d, len * 0.7f * r.unit(), 0.25f);
    }
    Wave body = noise_brown(len * 0.6f, r);
    filter(body, Filter::LOW, 500 / size, 200 / size);
    env_exp(body, 0.005f, len * 0.15f);
    wave_mix(w, body, 0, 0.8f * size);
    return w;
}

Wave wade(int n) {
    AssetRand r(200 + uint64_t(n));
    Wave w = splash(r, 0.35f, 0.8f + 0.08f * float(n));
    return w;
}

Wave jump() {
    AssetRand r(300);
    Wave w = burst(r, 0.18f, Filter::BAND, 800, 2500, 1.0f, 0.02f, 0.05f); // cloth swish
    // footstep seeds its own generator, so this is the exact wave of the second footstep and takes
    // no draws from r.
    wave_mix(w, footstep(2), 0, 0.7f);
    return w;
}

Wave land(bool hurt) {
    // The seeds differ, so the hurt landing has its own noise and grit and is not the plain one
    // with a grunt added.
    AssetRand r(hurt ? 311 : 310);
    Wave w = burst(r, 0.3f, Filter::LOW, 900, 250, 0.8f, 0.002f, 0.05f);
    wave_mix(w, thump(0.3f, 95, 45, 0.07f), 0, 1.2f);
    for (int i = 0; i < 10; i++)
        grain(w, r, 2000, 1800, 0.005f, 0.08f, 0.3f);
    if (hurt) { // a pained grunt after the impact
        Wave v = voice(0.38f, 150, 105, 520, 900, 420, 760, r);
        // The stages add up to the 0.38 s voice. Mixed in at 0.05 s it ends at 0.43 s, so wave_mix
        // extends the 0.3 s impact to hold it.
        env_ad(v, 0.03f, 0.15f, 0.2f);
        wave_mix(w, v, 0.05f, 0.9f);
    }
    return w;
}

// Both variants share a brown-noise rumble and a thump, then add their own layers. No layer
// outlasts len, so the buffer grows only in reverb.
Wave explosion(bool water) {
    AssetRand r(water ? 401 : 400);
    const float len = water ? 2.2f : 2.0f;
    Wave w = noise_brown(len, r);
    filter(w, Filter::LOW, water ? 900 : 2600, 90, 0.7f);
    env_exp(w, 0.004f, water ? 0.45f : 0.38f);
    wave_mix(w, thump(len, 62, 32, 0.45f), 0, 1.1f);
    if (!water) {
        Wave crack = burst(r, 0.12f, Filter::HIGH, 1500, 800, 0.7f, 0.0005f, 0.02f);
        wave_mix(w, crack, 0, 1.0f);
        for (int i = 0; i < 40; i++) { // debris raining down
            Wave g = burst(r, 0.03f, Filter::BAND, 1200 + 2500 * r.unit(), 900, 2.0f, 0.001f, 0.006f);
            // The product of two draws leans towards zero, so debris is dense just after 0.25 s
            // and thins out later.
            wave_mix(w, g, 0.25f + 1.2f * r.unit() * r.unit(), 0.12f);
        }
    } else {
        Wave s = splash(r, 1.6f, 1.8f);
        wave_mix(w, s, 0.05f, 0.9f);
        for (int i = 0; i < 25; i++) { // bubbles
            float f = 180 + 500 * r.unit();
            Wave b = osc(0.06f, f, f * 2.2f);
            env_exp(b, 0.003f, 0.02f);
            wave_mix(w, b, 0.3f + 1.3f * r.unit(), 0.12f);
        }
    }
    // Saturating first squashes the layers where they pile up; done after the reverb it would lift
    // the quiet echoes too. The reverb adds 1.5 * 1.6 = 2.4 s of tail, and put trims its quiet
    // end.
    saturate(w, 1.6f);
    reverb(w, 1.6f, 0.55f, 2500, 0.6f);
    return w;
}

// A struck object: ringing partials over a dull knock and a low thump.
struct Strike {
    float len;
    // One entry per partial in each list. ring loops over freqs, so taus and gains must be at
    // least as long.
    std::vector<float> freqs, taus, gains;
    // The two lengths are decay times, not durations. Callers fill the struct by position, so the
    // field order must stay in step with them.
    float knock_hz, knock_len, knock_gain, thump_hz, thump_len, thump_gain;
};
Wave strike(AssetRand& r, const Strike& s) {
    Wave w = ring(s.len, s.freqs, s.taus, s.gains);
    // Five decay times bring the level down to about 0.7%: a knock_len of 0.01 makes a 0.05 s
    // burst.
    wave_mix(w, burst(r, s.knock_len * 5, Filter::LOW, s.knock_hz, s.knock_hz * 0.3f, 0.8f, 0.0005f, s.knock_len), 0,
             s.knock_gain);
    wave_mix(w, thump(s.thump_len * 5, s.thump_hz, s.thump_hz * 0.55f, s.thump_len), 0, s.thump_gain);
    return w;
}

Wave grenade_bounce() {
    AssetRand r(410);
    return strike(r, {0.3f,
                      {1830, 3120, 4870, 6230},
                      {0.06f, 0.04f, 0.025f, 0.015f},
                      {0.5f, 0.35f, 0.25f, 0.12f},
                      1200,
                      0.01f,
                      0.8f,
                      160,
                      0.02f,
                      0.5f});
}

Wave pin() {
    AssetRand r(420);
    Wave w = scrape(r, 0.12f, 5000, 2500);
    wave_mix(w, ring(0.35f, {3950, 6120}, {0.09f, 0.05f}, {0.4f, 0.2f}), 0.11f);
    wave_mix(w, click(r, 1.2f, 2600), 0.1f, 0.6f);
    return w;
}

// Notes of the equal-tempered scale: semitones above A4.
float note(float semis) { return 440.0f * std::pow(2.0f, semis / 12.0f); }

Wave bell(float f, float len) {
    // Higher partials fade sooner. At len 0.5 the fundamental decays with 0.15 s and still holds
    // about 3.6% at the end, where ring's closing fade takes it to zero.
    return ring(len, {f, f * 2.0f, f * 3.01f, f * 4.2f}, {len * 0.3f, len * 0.18f, len * 0.1f, len * 0.05f},
                {0.6f, 0.25f, 0.12f, 0.06f});
}

Wave pickup() {
    Wave w;
    const float seq[4] = {3, 7, 10, 15}; // C E G C
    for (int i = 0; i < 4; i++)
        wave_mix(w, bell(note(seq[i]), 0.5f), 0.06f * float(i), 0.6f);
    return w;
}

Wave horn() {
    Wave w = wave_make(1.6f);
    for (float f : {note(-12), note(-8), note(-5)}) { // low major chord
        Wave v = osc(1.6f, f, f * 0.995f, 2);
        // Rises with a 0.04 s time constant, holds until 1.2 s and falls to zero at 1.6 s, where
        // the buffer ends. env_fn adds no closing fade, so the curve has to get there itself.
        env_fn(v, [](float t) {
            return (1 - std::exp(-t * 25)) * (t < 1.2f ? 1.0f : std::max(0.0f, 1 - (t - 1.2f) / 0.4f));
        });
        wave_mix(w, v, 0, 0.4f);
    }
    filter(w, Filter::LOW, 2200, 1600, 0.9f);
    saturate(w, 1.4f);
    reverb(w, 1.2f, 0.5f, 3000, 0.35f);
    return w;
}

// Gunshot: crack, powder body, low punch and an outdoor echo tail.
Wave gunshot(uint64_t seed, float body_hz, float body_tau, float punch_hz, float tail, float crack) {
    AssetRand r(seed);
    Wave w = burst(r, 0.05f, Filter::HIGH, 2500, 1500, 0.7f, 0.0003f, 0.006f);
    // Scales the crack alone, so it must run before the other layers are mixed in.
    for (float& v : w)
        v *= crack;
    wave_mix(w, burst(r, 0.6f, Filter::LOW, body_hz, body_hz * 0.25f, 0.8f, 0.001f, body_tau), 0, 1.0f);
    wave_mix(w, thump(0.4f, punch_hz, punch_hz * 0.5f, body_tau * 0.8f), 0, 0.9f);
    saturate(w, 2.0f);
    // The copy is taken after saturation and before the reverb. Both repeats come from it, so the
    // one at 0.23 s does not contain the one at 0.11 s, and the direct shot keeps its treble.
    Wave echo = w;
    filter(echo, Filter::LOW, 1200, 600);
    wave_mix(w, echo, 0.11f, 0.18f * tail);
    wave_mix(w, echo, 0.23f, 0.09f * tail);
    // tail drives echo gain, reverb size and reverb level together: 0.5 gives echoes at 0.09 and
    // 0.045, size 1.5 and wet 0.175.
    reverb(w, 1.0f + tail, 0.45f, 2000, 0.35f * tail);
    return w;
}

Wave semi_reload() {
    AssetRand r(510);
    // A silent bed on which events are placed by start time. The last click ends near 2.08 s, and
    // put trims the silence after it.
    Wave w = wave_make(2.3f);
    wave_mix(w, click(r, 1.0f, 1900), 0.15f);             // magazine catch
    wave_mix(w, scrape(r, 0.18f, 1500, 900), 0.2f, 0.5f); // magazine out
    wave_mix(w, click(r, 0.8f, 1400), 1.05f);             // magazine in
    wave_mix(w, thump(0.05f, 220, 140, 0.015f), 1.05f, 0.6f);
    wave_mix(w, scrape(r, 0.12f, 2500, 1800), 1.7f, 0.5f); // bolt back
    // The scrape runs 0.12 s from 1.7 s, so this click falls where it stops. smg_reload,
    // shotgun_reload and cock pair scrapes with clicks the same way; move one and its partner must
    // follow.
    wave_mix(w, click(r, 1.2f, 2300), 1.82f);
    wave_mix(w, click(r, 1.0f, 2100), 2.0f); // bolt home
    return w;
}

Wave smg_reload() {
    AssetRand r(520);
    Wave w = wave_make(2.3f);
    wave_mix(w, click(r, 1.1f, 2100), 0.1f);
    wave_mix(w, scrape(r, 0.12f, 1800, 1000), 0.14f, 0.4f);
    wave_mix(w, click(r, 0.9f, 1600), 0.9f);
    wave_mix(w, click(r, 0.9f, 1500), 0.97f, 0.7f);
    wave_mix(w, scrape(r, 0.1f, 3000, 2000), 1.6f, 0.5f); // charging handle
    wave_mix(w, click(r, 1.3f, 2600), 1.7f);
    wave_mix(w, click(r, 1.1f, 2400), 1.85f);
    return w;
}

Wave shotgun_reload() {
    AssetRand r(530);
    Wave w = wave_make(0.4f);
    wave_mix(w, scrape(r, 0.08f, 1200, 2000), 0.02f, 0.4f); // shell slides in
    wave_mix(w, click(r, 0.7f, 1200), 0.1f);
    wave_mix(w, thump(0.06f, 180, 120, 0.015f), 0.1f, 0.5f);
    return w;
}

Wave cock() {
    AssetRand r(540);
    Wave w = wave_make(0.5f);
    wave_mix(w, scrape(r, 0.1f, 1400, 900), 0.0f, 0.6f); // pump back
    wave_mix(w, click(r, 0.8f, 1300), 0.1f);
    wave_mix(w, thump(0.06f, 200, 120, 0.02f), 0.1f, 0.6f);
    wave_mix(w, scrape(r, 0.08f, 1000, 1500), 0.22f, 0.5f); // pump forward
    wave_mix(w, click(r, 1.0f, 1600), 0.3f);
    wave_mix(w, thump(0.06f, 230, 140, 0.02f), 0.3f, 0.6f);
    return w;
}

Wave hitground() {
    AssetRand r(600);
    Wave w = burst(r, 0.2f, Filter::LOW, 2500, 500, 0.8f, 0.0005f, 0.03f);
    wave_mix(w, thump(0.1f, 140, 70, 0.02f), 0, 0.6f);
    for (int i = 0; i < 8; i++)
        grain(w, r, 3000, 2500, 0.02f, 0.1f, 0.25f);
    return w;
}

Wave hitplayer() {
    AssetRand r(610);
    Wave w = burst(r, 0.25f, Filter::BAND, 900, 500, 1.2f, 0.001f, 0.035f); // wet slap
    wave_mix(w, thump(0.2f, 120, 60, 0.05f), 0, 1.0f);
    Wave v = voice(0.2f, 190, 150, 700, 1200, 600, 1000, r);
    env_ad(v, 0.01f, 0.06f, 0.12f);
    wave_mix(w, v, 0.02f, 0.5f);
    return w;
}

Wave build() {
    AssetRand r(620);
    Wave w = strike(
        r,
        {0.2f, {520, 1170, 1890}, {0.04f, 0.025f, 0.015f}, {0.5f, 0.3f, 0.15f}, 900, 0.006f, 0.4f, 180, 0.025f, 0.7f});
    wave_mix(w, burst(r, 0.03f, Filter::BAND, 3000, 2000, 1.0f, 0.0003f, 0.004f), 0, 0.6f); // sharp edge tick
    return w;
}

Wave woosh() {
    AssetRand r(630);
    Wave w = noise_white(0.32f, r);
    filter(w, Filter::BAND, 300, 1800, 1.4f);
    env_fn(w, [](float t) {
        float x = t / 0.32f;
        // Zero at both ends and 1 at 0.16 s, so the swell needs no extra fade. The 0.32 above must
        // match the length given to noise_white.
        return std::sin(PI * x) * std::sin(PI * x);
    });
    return w;
}

Wave whack() {
    AssetRand r(640);
    return strike(r, {0.35f,
                      {430, 1010, 1730, 2640},
                      {0.08f, 0.05f, 0.03f, 0.02f},
                      {0.5f, 0.35f, 0.2f, 0.1f},
                      1800,
                      0.02f,
                      1.0f,
                      110,
                      0.03f,
                      0.8f});
}

Wave death() {
    AssetRand r(650);
    Wave v = voice(0.95f, 185, 80, 780, 1150, 450, 800, r); // "aah" sinking to "ooh"
    // A 0.05 s rise times a straight fall to zero at 0.95 s, so the peak is about 0.95. The
    // constant repeats the voice length and must change with it.
    env_fn(v, [](float t) { return std::min(1.0f, t / 0.05f) * std::max(0.0f, 1 - t / 0.95f); });
    Wave w = thump(0.25f, 100, 50, 0.06f);
    wave_mix(w, v, 0.02f, 1.0f);
    return w;
}

Wave beep(float f, float len) {
    Wave w = osc(len, f, f);
    wave_mix(w, osc(len, f * 2, f * 2), 0, 0.2f);
    // Attack and release take 0.05 s together and the hold gets the rest, 0.1 s for a 0.15 s beep,
    // so len must be longer than 0.05 s.
    env_ad(w, 0.005f, len - 0.05f, 0.045f);
    return w;
}

Wave switch_tool() {
    AssetRand r(700);
    Wave w = click(r, 0.9f, 1700);
    wave_mix(w, click(r, 1.1f, 2100), 0.07f, 0.7f);
    wave_mix(w, burst(r, 0.1f, Filter::BAND, 900, 1500, 1.0f, 0.01f, 0.03f), 0, 0.3f);
    return w;
}

Wave empty() {
    AssetRand r(710);
    Wave w = click(r, 1.4f, 3100);
    wave_mix(w, wave_make(0.05f), 0);
    return w;
}

// Start-up sting: a warm pad under a rising bell motif, ending on the tonic.
Wave intro() {
    const float len = 3.2f;
    Wave w = wave_make(len);
    const float chords[3][3] = {{-9, -5, -2}, {-4, 0, 3}, {-7, -3, 0}}; // Am, F/C, C/G roots
    for (int c = 0; c < 3; c++)
        for (float s : chords[c]) {
            Wave v = osc(1.4f, note(s - 12), note(s - 12), 2);
            filter(v, Filter::LOW, 1400, 700, 0.8f);
            env_ad(v, 0.25f, 0.6f, 0.55f);
            // Chords start 0.9 s apart but last 1.4 s, so the release of one, from 0.85 s on,
            // overlaps the attack of the next.
            wave_mix(w, v, 0.9f * float(c), 0.18f);
        }
    const float melody[6] = {3, 7, 10, 12, 10, 15};
    const float at[6] = {0.0f, 0.3f, 0.6f, 0.9f, 1.5f, 1.8f};
    // The last bell rings twice as long as the others: from 1.8 s for 1.4 s, which ends at len.
    for (int i = 0; i < 6; i++)
        wave_mix(w, bell(note(melody[i]), i == 5 ? 1.4f : 0.7f), at[i], 0.45f);
    reverb(w, 1.4f, 0.6f, 3500, 0.5f);
    return w;
}

Wave debris() {
    AssetRand r(800);
    Wave w = noise_brown(1.3f, r);
    filter(w, Filter::LOW, 600, 150);
    env_exp(w, 0.01f, 0.35f);
    for (int i = 0; i < 45; i++) { // blocks cracking and tumbling
        // Separate statements fix the order of draws: time, start pitch, end pitch, noise, gain.
        // The product crowds the cracks towards the start.
        float t = 1.1f * r.unit() * r.unit();
        float f0 = 500 + 2500 * r.unit();
        Wave g = burst(r, 0.05f, Filter::BAND, f0, 600 + 1200 * r.unit(), 2.5f, 0.0008f, 0.012f);
        wave_mix(w, g, t, 0.3f + 0.4f * r.unit());
    }
    return w;
}

Wave bounce() {
    AssetRand r(810);
    Wave w = thump(0.15f, 150, 80, 0.03f);
    wave_mix(w, burst(r, 0.08f, Filter::LOW, 1500, 500, 0.8f, 0.0005f, 0.012f), 0, 0.8f);
    return w;
}

Wave impact() {
    AssetRand r(820);
    Wave w = burst(r, 0.12f, Filter::HIGH, 3000, 1500, 0.8f, 0.0003f, 0.012f);
    wave_mix(w, burst(r, 0.15f, Filter::LOW, 2000, 400, 0.8f, 0.0005f, 0.025f), 0, 0.8f);
    Wave whine = osc(0.18f, 3200, 2400);
    env_exp(whine, 0.005f, 0.04f);
    wave_mix(w, whine, 0.01f, 0.08f);
    return w;
}

void put(AssetList& out, const char* path, Wave w, float peak) {
    // The order matters. An offset could hold a silent tail above the trim floor, so it goes
    // first; the fade must act on the end that the trim leaves; levelling comes last because the
    // earlier steps change the peak. With peak below 1 the clamp in wave_wav has nothing to cut.
    wave_dcblock(w);
    wave_trim(w, 0.002f);
    wave_fade(w, 0.001f, 0.03f);
    wave_normalize(w, peak);
    out.push_back({path, wave_wav(w)});
}

} // namespace

// Appends to out and keeps what it already holds. Each recipe has its own seed or uses no random
// values, so entries can be added or reordered without changing other sounds. The last argument of
// put sets the loudness of the files against each other.
void assetgen_sounds(AssetList& out) {
    const char* steps[4] = {"wav/footstep1.wav", "wav/footstep2.wav", "wav/footstep3.wav", "wav/footstep4.wav"};
    const char* wades[4] = {"wav/wade1.wav", "wav/wade2.wav", "wav/wade3.wav", "wav/wade4.wav"};
    for (int i = 0; i < 4; i++)
        put(out, steps[i], footstep(i + 1), 0.55f);
    for (int i = 0; i < 4; i++)
        put(out, wades[i], wade(i + 1), 0.55f);
    put(out, "wav/jump.wav", jump(), 0.5f);
    put(out, "wav/land.wav", land(false), 0.7f);
    AssetRand wj(330), wl(331);
    put(out, "wav/waterjump.wav", splash(wj, 0.4f, 1.0f), 0.6f);
    put(out, "wav/waterland.wav", splash(wl, 0.6f, 1.3f), 0.7f);
    put(out, "wav/explode.wav", explosion(false), 0.95f);
    put(out, "wav/waterexplode.wav", explosion(true), 0.95f);
    put(out, "wav/grenadebounce.wav", grenade_bounce(), 0.6f);
    put(out, "wav/pin.wav", pin(), 0.6f);
    put(out, "wav/fallhurt.wav", land(true), 0.8f);
    put(out, "wav/pickup.wav", pickup(), 0.7f);
    put(out, "wav/horn.wav", horn(), 0.8f);
    put(out, "wav/semishoot.wav", gunshot(500, 2400, 0.07f, 90, 1.0f, 1.0f), 0.95f);
    put(out, "wav/semireload.wav", semi_reload(), 0.8f);
    put(out, "wav/smgshoot.wav", gunshot(501, 3200, 0.04f, 120, 0.5f, 0.8f), 0.85f);
    put(out, "wav/smgreload.wav", smg_reload(), 0.8f);
    put(out, "wav/shotgunshoot.wav", gunshot(502, 1600, 0.11f, 70, 1.3f, 0.9f), 0.95f);
    put(out, "wav/shotgunreload.wav", shotgun_reload(), 0.6f);
    put(out, "wav/cock.wav", cock(), 0.7f);
    put(out, "wav/hitground.wav", hitground(), 0.6f);
    put(out, "wav/hitplayer.wav", hitplayer(), 0.75f);
    put(out, "wav/build.wav", build(), 0.6f);
    put(out, "wav/woosh.wav", woosh(), 0.5f);
    put(out, "wav/whack.wav", whack(), 0.75f);
    put(out, "wav/death.wav", death(), 0.75f);
    put(out, "wav/beep1.wav", beep(1320, 0.45f), 0.5f);
    put(out, "wav/beep2.wav", beep(880, 0.15f), 0.5f);
    put(out, "wav/switch.wav", switch_tool(), 0.5f);
    put(out, "wav/empty.wav", empty(), 0.55f);
    put(out, "wav/intro.wav", intro(), 0.7f);
    put(out, "wav/debris.wav", debris(), 0.7f);
    put(out, "wav/bounce.wav", bounce(), 0.55f);
    put(out, "wav/impact.wav", impact(), 0.6f);
}
