#pragma once
// Sound effects: the OpenAL device, the effect set decoded once from wav/,
// the pool of 256 playing channels and the listener that follows the camera.
// Without a device every call here is a no-op.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int SOUND_CHANNELS = 256;
constexpr float SOUND_SCALE = 0.6f;            // world units -> OpenAL units
constexpr float SOUND_WORLD_RANGE2 = 16384.0f; // world sounds start only within 128 units (x/z)
constexpr float SOUND_LOCAL_MAX = 2048.0f;

enum SoundKind : uint8_t {
    SOUND_WORLD = 0, // placed in the world, attenuated with distance
    SOUND_LOCAL = 1, // relative to the listener at full level
};

struct Sound {
    unsigned buffer; // OpenAL buffer name, 0 while not loaded
    float min_dist;  // reference distance, world units
    float max_dist;  // silent beyond this, world units
};

struct SoundChannel {
    unsigned source; // OpenAL source name
    uint8_t active;
    uint8_t local; // 1 for SOUND_LOCAL
    int player;    // id of the player the sound follows, -1 for none
};

// Where and how loud a new source plays (OpenAL units).
struct SoundSourceParams {
    float ref_dist, max_dist;
    float x, y, z;
    float vx, vy, vz;
    uint8_t relative;
};

enum SoundWavResult : uint8_t { SOUND_WAV_OK, SOUND_WAV_MISSING, SOUND_WAV_BAD };

extern uint8_t sound_enabled; // 1 once the device and context are up

extern Sound sound_footstep1, sound_footstep2, sound_footstep3, sound_footstep4;
extern Sound sound_wade1, sound_wade2, sound_wade3, sound_wade4;
extern Sound sound_jump, sound_land, sound_waterjump, sound_waterland;
extern Sound sound_explode, sound_waterexplode, sound_grenadebounce, sound_pin;
extern Sound sound_fallhurt, sound_pickup, sound_horn;
extern Sound sound_semishoot, sound_semireload, sound_smgshoot, sound_smgreload;
extern Sound sound_shotgunshoot, sound_shotgunreload, sound_cock;
extern Sound sound_hitground, sound_hitplayer, sound_build, sound_woosh, sound_whack;
extern Sound sound_death, sound_beep1, sound_beep2, sound_switch, sound_empty, sound_intro;
extern Sound sound_debris, sound_bounce, sound_impact;

// Opens the device, applies the volume setting, loads the set; silent on failure.
void sound_init(int volume); // volume 0 ... 10, as the setting
// Opens the default device and context only (no files); returns 1 on success.
int sound_open_device();
// Sets the listener gain; ignored before start-up.
void sound_volume(float gain);
// Decodes path into s; a missing file ends the program, a malformed one leaves s silent.
void sound_load(Sound* s, const char* path, float min_dist, float max_dist);
// Starts a sound; returns the dummy channel when nothing plays (out then untouched).
SoundChannel* sound_create(SoundChannel* out, SoundKind kind, const Sound* s, float x, float y, float z);
// Same with a source velocity (world units per second) for world sounds.
SoundChannel* sound_create_moving(SoundChannel* out, SoundKind kind, const Sound* s, float x, float y, float z,
                                  float vx, float vy, float vz);
// Once per frame after the camera moved: listener and finished or orphaned channels.
void sound_update();
// Plays an effect sound by its EFFECTS_* name (the frame plays the SOUND events so).
void sound_effects_play(uint8_t sound, uint8_t kind, float x, float y, float z, float vx, float vy, float vz,
                        int follow);
// Plays the sounds of one movement step (PLAYER_EVENT_* bits) of player id.
void sound_player_events(unsigned events, int id);

// Pure helpers, exposed for tests.
// Decodes a mono or stereo 16-bit WAV into mono samples; rate receives the sample rate.
SoundWavResult sound_wav_decode(const char* path, std::vector<int16_t>* samples, int* rate);
// The same on the bytes of a file (never SOUND_WAV_MISSING).
SoundWavResult sound_wav_decode_bytes(const uint8_t* bytes, size_t size, std::vector<int16_t>* samples, int* rate);
// First free channel index, -1 when every channel is busy.
int sound_channel_pick(const uint8_t* free_flags, int count);
// Whether a world sound at (x, z) is near enough to the camera at (cx, cz) to start.
bool sound_in_range(SoundKind kind, float x, float z, float cx, float cz);
// Source settings for a new sound of this kind.
SoundSourceParams sound_source_params(SoundKind kind, const Sound* s, float x, float y, float z, float vx, float vy,
                                      float vz);
// Whether a busy channel must be released this frame.
bool sound_channel_done(const SoundChannel* c, bool stopped, bool player_connected);
// The channel pool, for tests.
SoundChannel* sound_channel(int index);
