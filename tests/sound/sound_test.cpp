/*
 * Tests the sound code from WAV decoding, through the pure rules for choosing channels, releasing
 * them and placing sources, to real playback. The playback tests share the global channel pool,
 * the camera and the player table, so their fixture resets these around each test. They use
 * OpenAL's silent device and are skipped when it cannot be opened. Sound files are written to the
 * test's temporary directory, well-formed ones through libsndfile and damaged ones byte by byte.
 */
#include "sound/sound.h"

#include <AL/al.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/players.h"

namespace {

// The same name gives the same path, so tests must use different names or they overwrite each
// other's files.
std::string temp_path(const char* name) { return std::string(::testing::TempDir()) + "/stonewick_sound_" + name; }

// Writes frames of interleaved samples in the given format; returns the path.
std::string write_wav(const char* name, int channels, int format, const std::vector<int16_t>& data, int rate = 22050) {
    const std::string path = temp_path(name);
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // libsndfile counts frames here, not samples: 8 stereo samples are 4 frames. The data length
    // must therefore be a multiple of the channel count.
    sf_writef_short(f, data.data(), static_cast<sf_count_t>(data.size()) / channels);
    sf_close(f);
    return path;
}

// The length comes from the string's size, so zero bytes are written too and an empty string makes
// an empty file.
std::string write_bytes(const char* name, const std::string& bytes) {
    const std::string path = temp_path(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

TEST(SoundWav, MonoKeptStereoMixedDownWithIntegerDivision) {
    std::vector<int16_t> out;
    int rate = 0;
    const std::string mono = write_wav("mono.wav", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {1, -2, 32767, -32768}, 11025);
    ASSERT_EQ(sound_wav_decode(mono.c_str(), &out, &rate), SOUND_WAV_OK);
    EXPECT_EQ(out, (std::vector<int16_t>{1, -2, 32767, -32768}));
    EXPECT_EQ(rate, 11025);

    const std::string stereo =
        write_wav("stereo.wav", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {3, 4, -3, -4, 32767, 32767, -32768, 32767});
    // The same vector is passed again, so this also shows that decoding replaces the earlier
    // samples instead of adding to them.
    ASSERT_EQ(sound_wav_decode(stereo.c_str(), &out, &rate), SOUND_WAV_OK);
    // (3+4)/2 = 3, (-3-4)/2 = -3 (truncated towards zero), no overflow at the extremes.
    EXPECT_EQ(out, (std::vector<int16_t>{3, -3, 32767, 0}));
    EXPECT_EQ(rate, 22050);
}

// 8-bit, 24-bit and float WAV files load as 16-bit samples at their level.
TEST(SoundWav, OtherPcmWidthsAndFloatAreConverted) {
    const std::vector<int16_t> level = {0, 16384, -16384, 32767, -32768};
    const struct {
        const char* name;
        int format;
        int tolerance; // the 8-bit file keeps the top byte only
    } cases[] = {
        {"u8.wav", SF_FORMAT_PCM_U8, 256},
        {"s24.wav", SF_FORMAT_PCM_24, 0},
        {"float.wav", SF_FORMAT_FLOAT, 2},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> out;
        int rate = 0;
        const std::string path = write_wav(c.name, 1, SF_FORMAT_WAV | c.format, level, 44100);
        ASSERT_EQ(sound_wav_decode(path.c_str(), &out, &rate), SOUND_WAV_OK) << c.name;
        ASSERT_EQ(out.size(), level.size()) << c.name;
        for (size_t i = 0; i < level.size(); i++)
            EXPECT_NEAR(out[i], level[i], c.tolerance) << c.name << " sample " << i;
        EXPECT_EQ(rate, 44100);
    }
}

TEST(SoundWav, MissingAndMalformedFilesAreToldApart) {
    // The leftover 7 shows that a failed decode empties the vector.
    std::vector<int16_t> out = {7};
    int rate = 0;
    EXPECT_EQ(sound_wav_decode(temp_path("does_not_exist.wav").c_str(), &out, &rate), SOUND_WAV_MISSING);
    EXPECT_TRUE(out.empty());

    const std::string good = write_wav("good.wav", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int16_t>(64, 5));
    FILE* f = std::fopen(good.c_str(), "rb");
    std::string bytes(4096, '\0');
    // The file is far smaller than 4096 bytes, so one read takes all of it, and the string is then
    // shortened to what was read.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);

    // The last three files are well-formed sound files, but are refused for their channel count,
    // their encoding or their container.
    const struct {
        const char* name;
        std::string path;
    } bad[] = {
        {"empty", write_bytes("empty.wav", "")},
        {"text", write_bytes("text.wav", "this is not a sound file at all, just words")},
        {"header only", write_bytes("header.wav", bytes.substr(0, 44))},
        {"cut riff", write_bytes("cut.wav", bytes.substr(0, 20))},
        {"three channels", write_wav("three.wav", 3, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int16_t>(30, 1))},
        {"a-law", write_wav("alaw.wav", 1, SF_FORMAT_WAV | SF_FORMAT_ALAW, std::vector<int16_t>(30, 1))},
        {"not wav", write_wav("aiff.aiff", 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, std::vector<int16_t>(30, 1))},
    };
    for (const auto& c : bad) {
        out = {7};
        EXPECT_EQ(sound_wav_decode(c.path.c_str(), &out, &rate), SOUND_WAV_BAD) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }

    // A body cut short keeps the samples that are there.
    const std::string cut = write_bytes("short_body.wav", bytes.substr(0, bytes.size() - 64));
    ASSERT_EQ(sound_wav_decode(cut.c_str(), &out, &rate), SOUND_WAV_OK);
    // The 64 bytes cut off are 32 mono samples of 2 bytes, which leaves 32 of the 64 written.
    EXPECT_EQ(out.size(), 32u);
}

TEST(SoundPool, FirstFreeChannelByIndex) {
    // A flag of 1 marks a free channel and 0 one in use. The lowest free index wins, and -1 means
    // that none is free.
    std::vector<uint8_t> flags(SOUND_CHANNELS, 1);
    EXPECT_EQ(sound_channel_pick(flags.data(), SOUND_CHANNELS), 0);
    flags[0] = flags[1] = flags[3] = 0;
    EXPECT_EQ(sound_channel_pick(flags.data(), SOUND_CHANNELS), 2);
    std::fill(flags.begin(), flags.end(), 0);
    EXPECT_EQ(sound_channel_pick(flags.data(), SOUND_CHANNELS), -1);
    flags[255] = 1;
    EXPECT_EQ(sound_channel_pick(flags.data(), SOUND_CHANNELS), 255);
}

TEST(SoundPool, ReleaseRules) {
    const SoundChannel plain = {1, 1, 0, -1};
    const SoundChannel follows = {1, 1, 0, 5};
    const struct {
        const SoundChannel* c;
        bool stopped, connected, done;
    } cases[] = {
        {&plain, false, false, false}, // nobody to follow: only stopping ends it
        {&plain, true, false, true},    {&follows, false, true, false},
        {&follows, false, false, true}, // its player left
        {&follows, true, true, true},
    };
    // A channel is done when its source has stopped, or when it follows a player who is no longer
    // connected. With player -1 the connected flag has no effect.
    for (const auto& t : cases)
        EXPECT_EQ(sound_channel_done(t.c, t.stopped, t.connected), t.done)
            << t.c->player << " " << t.stopped << " " << t.connected;
}

TEST(SoundParams, RangeAndSourceSettings) {
    // The arguments are the sound's x and z, then the listener's x and z, so height plays no part.
    // The distance is measured in a straight line and 128 itself is still in range; local sounds
    // pass at any distance.
    EXPECT_TRUE(sound_in_range(SOUND_WORLD, 127, 0, 0, 0));
    EXPECT_TRUE(sound_in_range(SOUND_WORLD, 128, 0, 0, 0));
    EXPECT_FALSE(sound_in_range(SOUND_WORLD, 129, 0, 0, 0));
    EXPECT_FALSE(sound_in_range(SOUND_WORLD, 100, 500, 100, 371)); // 129 in z
    EXPECT_TRUE(sound_in_range(SOUND_WORLD, 190, 190, 100, 100));  // 90,90: 127.3 away
    EXPECT_TRUE(sound_in_range(SOUND_LOCAL, 9999, 9999, 0, 0));

    const Sound gun = {0, 0.1f, 96.0f};
    // World positions, speeds and both distances are all scaled by 0.6: 10 becomes 6, 96 becomes
    // 57.6 and the speed 3 becomes 1.8.
    const SoundSourceParams w = sound_source_params(SOUND_WORLD, &gun, 10, 20, 30, 1, 2, 3);
    EXPECT_FLOAT_EQ(w.ref_dist, 0.06f);
    EXPECT_FLOAT_EQ(w.max_dist, 57.6f);
    EXPECT_FLOAT_EQ(w.x, 6.0f);
    EXPECT_FLOAT_EQ(w.y, 12.0f);
    EXPECT_FLOAT_EQ(w.z, 18.0f);
    EXPECT_FLOAT_EQ(w.vz, 1.8f);
    EXPECT_EQ(w.relative, 0);

    // A local sound ignores the position, speed and distances passed in and is placed on the
    // listener itself.
    const SoundSourceParams l = sound_source_params(SOUND_LOCAL, &gun, 10, 20, 30, 1, 2, 3);
    EXPECT_FLOAT_EQ(l.ref_dist, 0.0f);
    EXPECT_FLOAT_EQ(l.max_dist, 2048.0f);
    EXPECT_FLOAT_EQ(l.x + l.y + l.z + l.vx + l.vy + l.vz, 0.0f);
    EXPECT_EQ(l.relative, 1);
}

TEST(SoundDevice, DisabledCallsDoNothing) {
    // The switch is global, so its old value is put back at the end for the tests that follow.
    const uint8_t was = sound_enabled;
    sound_enabled = 0;
    const Sound s = {0, 0.1f, 32.0f};
    SoundChannel out = {77, 1, 1, 9};
    SoundChannel* c = sound_create(&out, SOUND_LOCAL, &s, 0, 0, 0);
    c->player = 5; // callers may always write it
    // The player number written just before must not show up in the next call's result, which
    // starts again at -1. The caller's own copy in out stays as it was.
    EXPECT_EQ(sound_create(nullptr, SOUND_WORLD, &s, 0, 0, 0)->player, -1);
    EXPECT_EQ(out.source, 77u);
    EXPECT_EQ(out.player, 9);
    EXPECT_EQ(c->active, 0);
    EXPECT_EQ(c->source, 0u);
    // No channel of the pool is touched by the update or the player events.
    std::vector<SoundChannel> pool;
    // These are copies by value, taken before the calls, so that each channel can be compared with
    // its earlier state.
    for (int i = 0; i < SOUND_CHANNELS; i++)
        pool.push_back(*sound_channel(i));
    sound_volume(0.5f);
    sound_update();
    sound_player_events(~0u, 0);
    for (int i = 0; i < SOUND_CHANNELS; i++) {
        const SoundChannel* now = sound_channel(i);
        EXPECT_TRUE(now->source == pool[i].source && now->active == pool[i].active && now->player == pool[i].player)
            << "channel " << i;
    }
    sound_enabled = was;
}

// Playback on OpenAL's silent output device.
class SoundPlaying : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // OpenAL Soft reads this variable when it picks its output, so it must be set before the
        // device is opened.
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!sound_enabled)
            sound_open_device();
    }
    void SetUp() override {
        if (!sound_enabled)
            GTEST_SKIP() << "no silent OpenAL device";
        // World sounds are accepted or refused by their distance from the camera, and the tests
        // give positions relative to 0,0.
        camera_x = camera_z = 0;
        // Ten seconds of silence keep every channel busy for the test.
        std::vector<int16_t> pcm(22050 * 10, 0);
        alGenBuffers(1, &sound.buffer);
        // The size is in bytes, two for each 16-bit sample. OpenAL copies the data, so the vector
        // may go out of scope afterwards.
        alBufferData(sound.buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), 22050);
        sound.min_dist = 0.1f;
        sound.max_dist = 32.0f;
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp has skipped the test, and then there is no
        // device to call.
        if (!sound_enabled)
            return;
        for (int i = 0; i < PLAYERS_MAX; i++)
            players[i].connected = 0;
        // OpenAL refuses to delete a buffer that a source still uses. So the sources are stopped
        // first, the update then releases their channels, and only after that is the buffer
        // deleted.
        for (int i = 0; i < SOUND_CHANNELS; i++)
            if (sound_channel(i)->active)
                alSourceStop(sound_channel(i)->source);
        sound_update(); // stopped sources go back to the pool
        alDeleteBuffers(1, &sound.buffer);
    }
    Sound sound = {};
};

TEST_F(SoundPlaying, WorldSoundsStartOnlyNearTheCamera) {
    SoundChannel out = {123, 0, 0, 7};
    // The sound is 129 away and is refused, yet the call still returns a channel that may be
    // written to. It lies outside the pool's first slot, as the next sound gets channel 0.
    SoundChannel* far = sound_create(&out, SOUND_WORLD, &sound, 129, 0, 0);
    EXPECT_EQ(out.source, 123u); // untouched
    SoundChannel* near = sound_create(&out, SOUND_WORLD, &sound, 127, 0, 0);
    EXPECT_NE(far, near);
    EXPECT_EQ(near, sound_channel(0));
    EXPECT_EQ(out.active, 1);
    EXPECT_EQ(out.local, 0);
    EXPECT_EQ(out.player, -1);
    EXPECT_EQ(out.source, near->source);

    SoundChannel* local = sound_create(&out, SOUND_LOCAL, &sound, 9999, 0, 9999);
    EXPECT_EQ(local, sound_channel(1));
    EXPECT_EQ(out.local, 1);
    ALint relative = 0;
    // Starting at 1 makes sure that the zeros checked below were really read from the source.
    ALfloat pos[3] = {1, 1, 1};
    alGetSourcei(local->source, AL_SOURCE_RELATIVE, &relative);
    alGetSourcefv(local->source, AL_POSITION, pos);
    EXPECT_EQ(relative, AL_TRUE);
    EXPECT_FLOAT_EQ(pos[0] + pos[1] + pos[2], 0.0f);
}

TEST_F(SoundPlaying, FollowedPlayerLeavingReleasesTheChannel) {
    players[5].connected = 1;
    players[5].position = {10, 20, 30};
    SoundChannel* c = sound_create(nullptr, SOUND_WORLD, &sound, 0, 0, 0);
    // A new channel follows nobody; the caller attaches the player afterwards, and the next update
    // moves the source to that player's position, here 10 * 0.6 = 6.
    c->player = 5;
    sound_update();
    ASSERT_EQ(c->active, 1);
    ALfloat pos[3] = {};
    alGetSourcefv(c->source, AL_POSITION, pos);
    EXPECT_FLOAT_EQ(pos[0], 6.0f); // follows the player, scaled
    EXPECT_FLOAT_EQ(pos[2], 18.0f);

    players[5].connected = 0;
    // The ten-second buffer is still playing, so it is the lost connection alone that frees the
    // channel.
    sound_update();
    EXPECT_EQ(c->active, 0);
    EXPECT_EQ(sound_create(nullptr, SOUND_WORLD, &sound, 0, 0, 0), c); // slot reused
}

TEST_F(SoundPlaying, FullPoolReusesChannelZeroWithoutLeaking) {
    std::vector<unsigned> sources;
    // Nothing stops or updates during the loop, so each call takes one more channel until the pool
    // is full.
    for (int i = 0; i < SOUND_CHANNELS; i++)
        sources.push_back(sound_create(nullptr, SOUND_WORLD, &sound, 0, 0, 0)->source);
    EXPECT_EQ(sound_channel(255)->active, 1);
    testing::internal::CaptureStdout();
    SoundChannel* c = sound_create(nullptr, SOUND_WORLD, &sound, 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not find free sound channel!\n");
    EXPECT_EQ(c, sound_channel(0));
    // The displaced sound was stopped and freed: still 256 live sources, not 257.
    sources.push_back(c->source);
    std::sort(sources.begin(), sources.end());
    // OpenAL may give a deleted source's number to the new one. The number would then be listed
    // twice, and one live source would be counted as two.
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    int live = 0;
    for (unsigned s : sources)
        live += alIsSource(s) == AL_TRUE;
    EXPECT_EQ(live, SOUND_CHANNELS);
    ALint state = 0;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
}

} // namespace

// A pipe in wav/ has no writer: the decoder reads files whole and
// non-blocking, so it refuses the pipe at once instead of waiting for ever.
TEST(SoundWav, PipeIsRefusedWithoutBlocking) {
    const std::string fifo = temp_path("pipe.wav");
    // mkfifo fails if the path already exists, for example after a run that was broken off.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<int16_t> out;
    int rate = 0;
    // The decoder runs in its own thread so that the test can stop waiting after three seconds.
    auto decoding = std::async(std::launch::async, [&] { return sound_wav_decode(fifo.c_str(), &out, &rate); });
    const bool returned = decoding.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!returned) { // frees the stuck reader so that the test ends, failed
        // Opening the write end lets a reader that is waiting in open go on, and closing it gives
        // that reader the end of the file. With O_NONBLOCK this open fails at once if there is no
        // reader, instead of blocking as well.
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
    EXPECT_TRUE(returned);
    // get waits for the thread to finish, so it must come after the step that frees a stuck
    // reader.
    EXPECT_EQ(decoding.get(), SOUND_WAV_BAD);
    unlink(fifo.c_str());
}
