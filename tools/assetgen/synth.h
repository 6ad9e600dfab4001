#pragma once
// Sound synthesis toolkit for the effects: buffers of float samples at SYNTH_RATE, noise
// sources, filters, oscillators and envelopes, and the mono 16-bit WAV encoder.

#include "assetgen.h"

#include <cstdint>
#include <vector>

constexpr int SYNTH_RATE = 44100;

using Wave = std::vector<float>;

Wave wave_make(float seconds);
// Adds src into dst starting at time t (seconds), scaled by gain; grows dst as needed.
void wave_mix(Wave& dst, const Wave& src, float t, float gain = 1.0f);
// Scales so that the peak is `peak` (0 ... 1); silence stays silent.
void wave_normalize(Wave& w, float peak);
// Removes any DC offset (a 20 Hz high-pass).
void wave_dcblock(Wave& w);
// Cuts the tail below `floor` of the peak (a reverb's silent end).
void wave_trim(Wave& w, float floor);
// Short fades at both ends so no click is heard.
void wave_fade(Wave& w, float in_s, float out_s);
std::vector<uint8_t> wave_wav(const Wave& w);

// Sources.
Wave noise_white(float seconds, AssetRand& r);
Wave noise_brown(float seconds, AssetRand& r);
// Sine (shape 0), triangle (1), saw (2) or square (3) with the frequency ramping
// exponentially from f0 to f1 over the duration.
Wave osc(float seconds, float f0, float f1, int shape = 0);

// Envelopes, applied in place.
void env_exp(Wave& w, float attack_s, float decay_tau_s); // rise, then exp(-t / tau)
void env_ad(Wave& w, float attack_s, float hold_s, float release_s);
// Multiplies by f(t) for each sample (t in seconds).
template <typename F>
void env_fn(Wave& w, F f) {
    for (size_t i = 0; i < w.size(); i++)
        w[i] *= f(float(i) / float(SYNTH_RATE));
}

// Filters with a frequency that ramps exponentially from f0 to f1 over the buffer.
enum class Filter { LOW, HIGH, BAND };
void filter(Wave& w, Filter kind, float f0, float f1, float q = 0.707f);
// Decaying resonator bank (a struck object): partials at f[i] Hz with decay tau[i] seconds.
Wave ring(float seconds, const std::vector<float>& freqs, const std::vector<float>& taus,
          const std::vector<float>& gains);
// Feedback echo / small room: delays in seconds with a feedback gain and a low-pass damping.
void reverb(Wave& w, float size, float feedback, float damp_hz, float wet);
// Soft saturation, tanh(drive * x) / tanh(drive).
void saturate(Wave& w, float drive);
// Vowel-like voice: a buzzing source from f0 to f1 through two formant pairs from the first
// vowel (f1a, f2a) to the second (f1b, f2b).
Wave voice(float seconds, float f0, float f1, float f1a, float f2a, float f1b, float f2b, AssetRand& r);
