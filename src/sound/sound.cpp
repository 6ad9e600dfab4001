// Sound effects through OpenAL; WAV files decoded with libsndfile.
#include "sound/sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/fatal.h"
#include "base/file.h"
#include "base/paths.h"
#include "game/camera.h"
#include "game/effects.h"
#include "game/players.h"

// Set only after a context is current and cleared first at exit; playback, volume and listener
// updates test it before they call OpenAL.
uint8_t sound_enabled = 0;

// Static storage starts these at zero, so buffer is 0 until sound_load succeeds; playing one
// before that attaches no buffer and is silent.
Sound sound_footstep1, sound_footstep2, sound_footstep3, sound_footstep4;
Sound sound_wade1, sound_wade2, sound_wade3, sound_wade4;
Sound sound_jump, sound_land, sound_waterjump, sound_waterland;
Sound sound_explode, sound_waterexplode, sound_grenadebounce, sound_pin;
Sound sound_fallhurt, sound_pickup, sound_horn;
Sound sound_semishoot, sound_semireload, sound_smgshoot, sound_smgreload;
Sound sound_shotgunshoot, sound_shotgunreload, sound_cock;
Sound sound_hitground, sound_hitplayer, sound_build, sound_woosh, sound_whack;
Sound sound_death, sound_beep1, sound_beep2, sound_switch, sound_empty, sound_intro;
Sound sound_debris, sound_bounce, sound_impact;

namespace {

// Ties a global Sound to its asset file; the row number doubles as the sound number that
// sound_effects_play receives, so reordering rows changes what effects play.
struct SoundFile {
    Sound* sound;
    const char* path;
    float max_dist;
};

// Loaded in this order; every effect starts at full level within 0.1 units.
const SoundFile sound_files[] = {
    {&sound_footstep1, "wav/footstep1.wav", 32},
    {&sound_footstep2, "wav/footstep2.wav", 32},
    {&sound_footstep3, "wav/footstep3.wav", 32},
    {&sound_footstep4, "wav/footstep4.wav", 32},
    {&sound_wade1, "wav/wade1.wav", 32},
    {&sound_wade2, "wav/wade2.wav", 32},
    {&sound_wade3, "wav/wade3.wav", 32},
    {&sound_wade4, "wav/wade4.wav", 32},
    {&sound_jump, "wav/jump.wav", 32},
    {&sound_land, "wav/land.wav", 32},
    {&sound_waterjump, "wav/waterjump.wav", 32},
    {&sound_waterland, "wav/waterland.wav", 32},
    {&sound_explode, "wav/explode.wav", 53},
    {&sound_waterexplode, "wav/waterexplode.wav", 53},
    {&sound_grenadebounce, "wav/grenadebounce.wav", 48},
    {&sound_pin, "wav/pin.wav", 48},
    {&sound_fallhurt, "wav/fallhurt.wav", 32},
    {&sound_pickup, "wav/pickup.wav", 1024},
    {&sound_horn, "wav/horn.wav", 1024},
    {&sound_semishoot, "wav/semishoot.wav", 96},
    {&sound_semireload, "wav/semireload.wav", 16},
    {&sound_smgshoot, "wav/smgshoot.wav", 96},
    {&sound_smgreload, "wav/smgreload.wav", 16},
    {&sound_shotgunshoot, "wav/shotgunshoot.wav", 96},
    {&sound_shotgunreload, "wav/shotgunreload.wav", 16},
    {&sound_cock, "wav/cock.wav", 16},
    {&sound_hitground, "wav/hitground.wav", 32},
    {&sound_hitplayer, "wav/hitplayer.wav", 32},
    {&sound_build, "wav/build.wav", 32},
    {&sound_woosh, "wav/woosh.wav", 32},
    {&sound_whack, "wav/whack.wav", 32},
    {&sound_death, "wav/death.wav", 24},
    {&sound_beep1, "wav/beep1.wav", 1024},
    {&sound_beep2, "wav/beep2.wav", 1024},
    {&sound_switch, "wav/switch.wav", 1024},
    {&sound_empty, "wav/empty.wav", 1024},
    {&sound_intro, "wav/intro.wav", 1024},
    {&sound_debris, "wav/debris.wav", 53},
    {&sound_bounce, "wav/bounce.wav", 32},
    {&sound_impact, "wav/impact.wav", 53},
};

// World units like max_dist; sound_source_params scales it, so 0.1 becomes a reference distance of
// 0.06 in OpenAL.
constexpr float SOUND_MIN_DIST = 0.1f;
// Longest effect accepted: ten minutes at 48 kHz keeps a hostile header from
// asking for gigabytes.
constexpr sf_count_t SOUND_MAX_FRAMES = 48000 * 600;

// sound_player_events picks an index from 0 to 3 and uses it for either array, so both need
// exactly four entries.
Sound* const footsteps[4] = {&sound_footstep1, &sound_footstep2, &sound_footstep3, &sound_footstep4};
Sound* const wades[4] = {&sound_wade1, &sound_wade2, &sound_wade3, &sound_wade4};

// A slot's source is a live OpenAL name only while its channel_free flag is 0; the two arrays
// change together.
SoundChannel channels[SOUND_CHANNELS];
uint8_t channel_free[SOUND_CHANNELS];
// Stands in when nothing plays, so callers can write to the returned channel without a null test.
// It is reset before it is handed out, which drops whatever an earlier caller wrote.
SoundChannel dummy_channel = {0, 0, 0, -1};

// Only for a busy slot: it deletes the source and then returns the slot to the pool. The local
// flag stays stale until sound_create_moving sets it again.
void channel_release(int i) {
    SoundChannel& c = channels[i];
    alSourceStop(c.source);
    alDeleteSources(1, &c.source);
    c.source = 0;
    c.active = 0;
    c.player = -1;
    channel_free[i] = 1;
}

ALCdevice* open_device = nullptr;
ALCcontext* open_context = nullptr;

// At exit, so OpenAL does not complain about a device left open.
void device_close() {
    // Sources are deleted while their context is still current, because the al calls act on the
    // current context.
    sound_enabled = 0;
    for (int i = 0; i < SOUND_CHANNELS; i++)
        if (!channel_free[i])
            channel_release(i);
    // The context is detached before it is destroyed, and destroyed before its device is closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(open_context);
    alcCloseDevice(open_device);
}

// Marks every slot free without deleting sources, so no channel may be playing. It must run before
// the first pick, since the zeroed channel_free array would read as all busy.
void channels_reset() {
    for (int i = 0; i < SOUND_CHANNELS; i++) {
        channels[i] = {0, 0, 0, -1};
        channel_free[i] = 1;
    }
}

} // namespace

namespace {

// libsndfile reading from memory: the file is read whole first, without blocking.
struct WavBytes {
    // Borrowed, not owned: the bytes must outlive the open SNDFILE. The cursor at stays between 0
    // and size.
    const uint8_t* data;
    sf_count_t size;
    sf_count_t at;
};

sf_count_t wav_length(void* user) { return static_cast<WavBytes*>(user)->size; }

// The range test compares offset with the room on either side of base, so no sum can overflow.
// With size 100 and at 40, SEEK_CUR by 60 lands on 100, while by -50 returns -1 and leaves the
// cursor alone.
sf_count_t wav_seek(sf_count_t offset, int whence, void* user) {
    WavBytes* w = static_cast<WavBytes*>(user);
    sf_count_t base = whence == SEEK_CUR ? w->at : whence == SEEK_END ? w->size : 0;
    if (offset < -base || offset > w->size - base)
        return -1;
    w->at = base + offset;
    return w->at;
}

// Hands out no more than remains: with 10 bytes left a request for 44 copies 10, and the next one
// returns 0, which libsndfile takes as the end.
sf_count_t wav_read(void* out, sf_count_t count, void* user) {
    WavBytes* w = static_cast<WavBytes*>(user);
    sf_count_t n = count < w->size - w->at ? count : w->size - w->at;
    if (n <= 0)
        return 0;
    std::memcpy(out, w->data + w->at, static_cast<size_t>(n));
    w->at += n;
    return n;
}

// Fills the write slot of SF_VIRTUAL_IO; the file is opened with SFM_READ, so reporting zero bytes
// is enough.
sf_count_t wav_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t wav_tell(void* user) { return static_cast<WavBytes*>(user)->at; }

} // namespace

SoundWavResult sound_wav_decode(const char* path, std::vector<int16_t>* samples, int* rate) {
    samples->clear();
    // Read whole and non-blocking: a pipe in wav/ must not hold up the start.
    size_t size = 0;
    uint8_t* bytes = file_try_load(path, &size);
    // The difference matters to sound_load: a missing file ends the program, while one that exists
    // but cannot be loaded only loses its sound.
    if (!bytes)
        return file_exists(path) ? SOUND_WAV_BAD : SOUND_WAV_MISSING;
    SoundWavResult r = sound_wav_decode_bytes(bytes, size, samples, rate);
    // The samples are copies by now, so the file's bytes can go whatever the result.
    std::free(bytes);
    return r;
}

// On SOUND_WAV_BAD samples is left empty and rate untouched, so callers read rate only after
// SOUND_WAV_OK.
SoundWavResult sound_wav_decode_bytes(const uint8_t* bytes, size_t size, std::vector<int16_t>* samples, int* rate) {
    samples->clear();
    // libsndfile keeps this pointer and calls back through it until sf_close, so it has to live as
    // long as f.
    WavBytes source{bytes, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io = {wav_length, wav_seek, wav_read, wav_write, wav_tell};
    SF_INFO info = {};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (!f)
        return SOUND_WAV_BAD;
    // The format word packs the container type and the sample encoding together; each mask
    // isolates one of them for the tests below.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // libsndfile converts every PCM width and float to 16 bits as it reads.
    const bool pcm = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_16 ||
                     sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ||
                     sub == SF_FORMAT_DOUBLE;
    // Checked before the allocation below, which is sized from the header. At the limits of
    // 28,800,000 frames and two channels it takes 115,200,000 bytes.
    if (major != SF_FORMAT_WAV || !pcm || info.channels < 1 || info.channels > 2 || info.samplerate < 1 ||
        info.samplerate > 192000 || info.frames < 1 || info.frames > SOUND_MAX_FRAMES) {
        sf_close(f);
        return SOUND_WAV_BAD;
    }
    // Stereo samples are interleaved, left then right, so frame i occupies raw[2 * i] and raw[2 *
    // i + 1].
    std::vector<int16_t> raw(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    // A truncated body yields fewer frames than the header claims: keep what was read.
    const sf_count_t got = sf_readf_short(f, raw.data(), info.frames);
    sf_close(f);
    if (got < 1)
        return SOUND_WAV_BAD;
    samples->resize(static_cast<size_t>(got));
    for (sf_count_t i = 0; i < got; i++) {
        // OpenAL positions only mono buffers in space, so stereo is averaged. The sum is done in
        // int and cannot overflow: 32767 + 32767 = 65534, halved to 32767.
        if (info.channels == 2)
            (*samples)[i] = static_cast<int16_t>((raw[2 * i] + raw[2 * i + 1]) / 2);
        else
            (*samples)[i] = raw[i];
    }
    *rate = info.samplerate;
    return SOUND_WAV_OK;
}

// Scans from slot 0, so low slots are reused first; a count of 0 gives -1.
int sound_channel_pick(const uint8_t* free_flags, int count) {
    for (int i = 0; i < count; i++)
        if (free_flags[i])
            return i;
    return -1;
}

// Compares squares to avoid a root and ignores height; exactly 128 units still counts. Offsets of
// 96 and 80 give 15616 and start, 96 and 96 give 18432 and do not.
bool sound_in_range(SoundKind kind, float x, float z, float cx, float cz) {
    if (kind != SOUND_WORLD)
        return true;
    const float dx = x - cx;
    const float dz = z - cz;
    return dx * dx + dz * dz <= SOUND_WORLD_RANGE2;
}

SoundSourceParams sound_source_params(SoundKind kind, const Sound* s, float x, float y, float z, float vx, float vy,
                                      float vz) {
    // A zero offset from the listener keeps the distance at 0, hence full level; the position,
    // velocity and s are ignored.
    if (kind == SOUND_LOCAL)
        return {0.0f, SOUND_LOCAL_MAX, 0, 0, 0, 0, 0, 0, 1};
    // A footstep's max_dist of 32 becomes 19.2. Positions and velocities take the same scale, or
    // attenuation and Doppler shift would disagree with the listener's.
    return {s->min_dist * SOUND_SCALE, s->max_dist * SOUND_SCALE, x * SOUND_SCALE,
            y * SOUND_SCALE,           z * SOUND_SCALE,           vx * SOUND_SCALE,
            vy * SOUND_SCALE,          vz * SOUND_SCALE,          0};
}

// A sound that follows nobody ends only when its source stops; one tied to a player is also cut
// short when that player leaves.
bool sound_channel_done(const SoundChannel* c, bool stopped, bool player_connected) {
    return stopped || (c->player >= 0 && !player_connected);
}

// The index must be from 0 to SOUND_CHANNELS - 1.
SoundChannel* sound_channel(int index) { return &channels[index]; }

namespace {

// OpenAL and ALSA write their own lines to stderr while a device is sought (a dozen
// on a machine without sound): they go to /dev/null for that moment, and the one
// line of ours says what it means.
struct QuietStderr {
    // Stays -1 when nothing was redirected, which tells the destructor to leave stderr alone.
    int saved = -1;
    QuietStderr() {
        // Text already buffered is flushed to the real stderr before the descriptor is swapped.
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved = null >= 0 ? dup(2) : -1;
        if (saved >= 0)
            dup2(null, 2);
        // Descriptor 2 holds its own reference to /dev/null after dup2, so this one can be closed.
        if (null >= 0)
            close(null);
    }
    ~QuietStderr() {
        if (saved < 0)
            return;
        // Whatever was buffered during the redirection must drain into /dev/null before the real
        // stderr returns.
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};

} // namespace

int sound_open_device() {
    ALCdevice* device = nullptr;
    {
        // The enclosing block ends right after the open, so stderr is back before any message
        // below.
        QuietStderr quiet;
        device = alcOpenDevice(nullptr);
    }
    if (!device) {
        std::printf("Could not open sound device!\n");
        return 0;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        std::printf("Could not enter sound device context!\n");
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return 0;
    }
    // Distance gain falls in a straight line to zero at the maximum distance. For a footstep 16
    // units away: 1 - (9.6 - 0.06) / (19.2 - 0.06), about 0.5. The setting belongs to the context,
    // so it follows alcMakeContextCurrent.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    channels_reset();
    sound_enabled = 1;
    open_context = context;
    open_device = device;
    // Registered once the pointers and pool are valid, so even the std::exit in sound_load closes
    // the device properly.
    std::atexit(device_close);
    return 1;
}

void sound_effects_play(uint8_t sound, uint8_t kind, float x, float y, float z, float vx, float vy, float vz,
                        int follow) {
    static_assert(std::size(sound_files) == EFFECTS_SOUND_COUNT, "the effect names follow the load order");
    // The value indexes sound_files directly, so unknown numbers are dropped here.
    if (sound >= EFFECTS_SOUND_COUNT)
        return;
    SoundChannel* c = sound_create_moving(nullptr, kind == EFFECTS_LOCAL ? SOUND_LOCAL : SOUND_WORLD,
                                          sound_files[sound].sound, x, y, z, vx, vy, vz);
    // Needs no check for a sound that did not start, since the write then lands in the dummy
    // channel. Ids outside the player table leave the sound where it began.
    if (follow >= 0 && follow < PLAYERS_MAX)
        c->player = follow;
}

void sound_init(int volume) {
    if (!sound_open_device())
        return;
    // Maps the setting to a gain, for example 7 to 0.7.
    sound_volume(static_cast<float>(volume) * 0.1f);
    for (const SoundFile& f : sound_files)
        sound_load(f.sound, paths_file(PathsKind::ASSET, f.path).c_str(), SOUND_MIN_DIST, f.max_dist);
    channels_reset();
}

void sound_volume(float gain) {
    if (!sound_enabled)
        return;
    alListenerf(AL_GAIN, gain);
}

void sound_load(Sound* s, const char* path, float min_dist, float max_dist) {
    // The distances are stored even without a device; only decoding and upload are skipped.
    s->min_dist = min_dist;
    s->max_dist = max_dist;
    if (!sound_enabled)
        return;
    std::vector<int16_t> samples;
    int rate = 0;
    const SoundWavResult r = sound_wav_decode(path, &samples, &rate);
    if (r == SOUND_WAV_MISSING) {
        std::printf("Could not load sound %s\n", path);
        std::exit(1);
    }
    if (r == SOUND_WAV_BAD) {
        std::printf("Refused sound %s: not a mono or stereo PCM or float WAV file\n", path);
        return;
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        std::printf("Refused sound %s: the sound device did not take it\n", path);
        return;
    }
    // The earlier buffer goes only after the new one was accepted, so a refused reload keeps the
    // old sound. OpenAL will not delete a buffer still attached to a source, so reload only while
    // no channel uses it.
    if (s->buffer)
        alDeleteBuffers(1, &s->buffer);
    s->buffer = buffer;
}

// Claims a slot, gives it a fresh source and starts it. The result is never null, but it points
// into the pool, so a later sound may take the slot over once this one ends.
SoundChannel* sound_create_moving(SoundChannel* out, SoundKind kind, const Sound* s, float x, float y, float z,
                                  float vx, float vy, float vz) {
    // The range is judged once, at the start; a sound already playing is not stopped when the
    // camera moves away.
    if (!sound_enabled || !s || !sound_in_range(kind, x, z, camera_x, camera_z)) {
        dummy_channel = {0, 0, 0, -1};
        return &dummy_channel;
    }
    int i = sound_channel_pick(channel_free, SOUND_CHANNELS);
    if (i < 0) {
        std::printf("Could not find free sound channel!\n");
        i = 0;
        channel_release(0); // the oldest slot's sound gives way rather than leak its source
    }
    SoundChannel& c = channels[i];
    channel_free[i] = 0;
    c.player = -1;
    c.active = 1;
    c.local = kind == SOUND_LOCAL;
    alGenSources(1, &c.source);

    const SoundSourceParams p = sound_source_params(kind, s, x, y, z, vx, vy, vz);
    alSourcef(c.source, AL_PITCH, 1.0f);
    alSourcef(c.source, AL_GAIN, 1.0f);
    alSourcef(c.source, AL_REFERENCE_DISTANCE, p.ref_dist);
    alSourcef(c.source, AL_MAX_DISTANCE, p.max_dist);
    alSource3f(c.source, AL_POSITION, p.x, p.y, p.z);
    alSource3f(c.source, AL_VELOCITY, p.vx, p.vy, p.vz);
    alSourcei(c.source, AL_SOURCE_RELATIVE, p.relative ? AL_TRUE : AL_FALSE);
    alSourcei(c.source, AL_LOOPING, AL_FALSE);
    alSourcei(c.source, AL_BUFFER, static_cast<ALint>(s->buffer));
    alSourcePlay(c.source);

    // A snapshot: later changes to the pooled channel, such as setting its player, do not reach
    // it.
    if (out)
        *out = c;
    return &c;
}

SoundChannel* sound_create(SoundChannel* out, SoundKind kind, const Sound* s, float x, float y, float z) {
    return sound_create_moving(out, kind, s, x, y, z, 0, 0, 0);
}

void sound_update() {
    if (!sound_enabled)
        return;
    const float h = camera_rot_x;
    const float v = camera_rot_y;
    alListener3f(AL_POSITION, camera_x * SOUND_SCALE, camera_y * SOUND_SCALE, camera_z * SOUND_SCALE);
    alListener3f(AL_VELOCITY, camera_velocity.x * SOUND_SCALE, camera_velocity.y * SOUND_SCALE,
                 camera_velocity.z * SOUND_SCALE);
    // The first three values are the view direction, the last three the up vector. The vertical
    // angle is measured from straight up: h = 0 and v = pi/2 give (0, 0, 1), a level view along z.
    const float orientation[6] = {std::sin(h) * std::sin(v), std::cos(v), std::cos(h) * std::sin(v), 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);

    for (int i = 0; i < SOUND_CHANNELS; i++) {
        if (channel_free[i])
            continue;
        SoundChannel& c = channels[i];
        // Preset to stopped, so a failed query frees the channel instead of keeping it forever.
        ALint state = AL_STOPPED;
        alGetSourcei(c.source, AL_SOURCE_STATE, &state);
        // The bounds test comes before players is indexed; an id past the table counts as not
        // connected, and its channel is released.
        const bool follows = c.player >= 0 && c.player < PLAYERS_MAX;
        const bool connected = follows && players[c.player].connected;
        if (sound_channel_done(&c, state == AL_STOPPED, connected)) {
            channel_release(i);
            continue;
        }
        // Local sounds are skipped because their position is an offset from the listener, and
        // world coordinates would throw them far off.
        if (follows && !c.local) {
            const Player& p = players[c.player];
            alSource3f(c.source, AL_POSITION, p.position.x * SOUND_SCALE, p.position.y * SOUND_SCALE,
                       p.position.z * SOUND_SCALE);
            alSource3f(c.source, AL_VELOCITY, p.velocity.x * SOUND_SCALE, p.velocity.y * SOUND_SCALE,
                       p.velocity.z * SOUND_SCALE);
        }
    }
}

void sound_player_events(unsigned events, int id) {
    if (!sound_enabled || !events || id < 0 || id >= PLAYERS_MAX)
        return;
    const Player& p = players[id];
    // The player's own sounds are unplaced only in first person; in other camera modes they come
    // from the body's position like anyone else's.
    const bool local = id == game_conn.local_player_id && camera_mode == CAMERA_MODE_FIRSTPERSON;
    const SoundKind kind = local ? SOUND_LOCAL : SOUND_WORLD;
    const float x = p.position.x, y = p.position.y, z = p.position.z;
    // The bits are tested independently, so one step can start several sounds, such as a landing
    // and a fall injury.
    if (events & PLAYER_EVENT_JUMP)
        sound_create(nullptr, kind, &sound_jump, x, y, z);
    if (events & PLAYER_EVENT_WATERJUMP)
        sound_create(nullptr, kind, &sound_waterjump, x, y, z);
    if (events & PLAYER_EVENT_FALLHURT)
        sound_create(nullptr, kind, &sound_fallhurt, x, y, z);
    if (events & PLAYER_EVENT_LAND)
        sound_create(nullptr, kind, &sound_land, x, y, z);
    if (events & PLAYER_EVENT_WATERLAND)
        sound_create(nullptr, kind, &sound_waterland, x, y, z);
    if (events & PLAYER_EVENT_FOOTSTEP) {
        const int pick = std::rand() % 4;
        const Sound* step = p.wade ? wades[pick] : footsteps[pick];
        // Of these sounds only the footstep is tied to the player, so sound_update moves it along
        // and drops it on disconnect; the others stay where they started.
        sound_create(nullptr, kind, step, x, y, z)->player = id;
    }
}
