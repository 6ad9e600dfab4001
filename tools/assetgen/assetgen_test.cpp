// Checks of the generated asset set: completeness, the KV6 format invariants and the body
// proportions the player drawing relies on, image sizes and layout, WAV format and levels.
#include "assetgen.h"
#include "images.h"
#include "vox.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

// Each part of the set is made once per process, and only when a test needs it.
const AssetList& part(char which) {
    // The letter is the first one of the paths in that part: kv6/, png/, wav/, icons/, fonts/. A
    // letter that matches none of the first four selects the fonts. The lists are static, so
    // references and pointers into them stay valid for the whole run; a list that comes out empty
    // is made again on the next call.
    static AssetList models, images, sounds, icons, fonts;
    AssetList& l = which == 'k' ? models : which == 'p' ? images : which == 'w' ? sounds : which == 'i' ? icons : fonts;
    if (l.empty()) {
        if (which == 'i')
            assetgen_icons(l);
        else if (which == 'k')
            assetgen_models(l);
        else if (which == 'p')
            assetgen_images(l);
        else if (which == 'w')
            assetgen_sounds(l);
        else
            assetgen_fonts(l);
    }
    return l;
}

const AssetList& assets() {
    // Copies the parts in the order assetgen_all uses. OutputIsDeterministic compares the two
    // lists index by index, so a change of order in one place needs the same change in the other.
    static const AssetList all = [] {
        AssetList a;
        for (char c : {'k', 'p', 'w', 'i', 'f'})
            a.insert(a.end(), part(c).begin(), part(c).end());
        return a;
    }();
    return all;
}

const AssetFile* find(const std::string& path) {
    // Only the part named by the first letter is searched, so asking for an image does not render
    // the models or sounds. The result is null when no path matches.
    for (const AssetFile& f : part(path[0]))
        if (f.path == path)
            return &f;
    return nullptr;
}

Kv6File kv6(const std::string& name) {
    Kv6File k{};
    const AssetFile* f = find("kv6/" + name + ".kv6");
    // This expectation is not fatal: after a missing or undecodable file the caller goes on with
    // whatever k holds, which is the zeroed value if the file was not found. Tests that need
    // voxels assert that themselves.
    EXPECT_TRUE(f && kv6_decode(f->bytes, k)) << name;
    return k;
}

const char* const MODELS[] = {"playerdead", "playerhead", "playertorso",  "playertorsoc", "playerarms", "playerleg",
                              "playerlegc", "intel",      "cp",           "semi",         "smg",        "shotgun",
                              "spade",      "block",      "grenade",      "semitracer",   "smgtracer",  "shotguntracer",
                              "semicasing", "smgcasing",  "shotguncasing"};

} // namespace

// The expected list is written out by hand, so adding, dropping or renaming an asset must be
// repeated here. It comes to 21 models, 27 images, 40 sounds, two fonts and one icon per entry of
// ASSETGEN_ICON_SIZES.
TEST(Assetgen, ProducesExactlyTheFilesTheClientReads) {
    std::set<std::string> want;
    for (const char* m : MODELS)
        want.insert(std::string("kv6/") + m + ".kv6");
    for (const char* p : {"splash", "health", "block", "grenade", "semiammo", "smgammo", "shotgunammo", "semi", "smg",
                          "shotgun", "white", "target", "indicator", "player", "medical", "intel", "command", "tracer"})
        want.insert(std::string("png/") + p + ".png");
    for (const char* p : {"wait", "join", "reload", "bg", "input", "box_empty", "box_check", "arrow", "flags"})
        want.insert(std::string("png/ui/") + p + ".png");
    for (const char* w :
         {"footstep1",     "footstep2", "footstep3",    "footstep4",     "wade1",     "wade2",     "wade3",
          "wade4",         "jump",      "land",         "waterjump",     "waterland", "explode",   "waterexplode",
          "grenadebounce", "pin",       "fallhurt",     "pickup",        "horn",      "semishoot", "semireload",
          "smgshoot",      "smgreload", "shotgunshoot", "shotgunreload", "cock",      "hitground", "hitplayer",
          "build",         "woosh",     "whack",        "death",         "beep1",     "beep2",     "switch",
          "empty",         "intro",     "debris",       "bounce",        "impact"})
        want.insert(std::string("wav/") + w + ".wav");
    want.insert("fonts/Fixedsys.ttf");
    want.insert("fonts/Terminal.ttf");
    for (int size : ASSETGEN_ICON_SIZES)
        want.insert("icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/stonewick.png");
    // A multiset keeps repeated paths. Reduced to a set it shows missing and extra files; its own
    // size then shows duplicates, which the set comparison would hide.
    std::multiset<std::string> got;
    for (const AssetFile& f : assets()) {
        got.insert(f.path);
        EXPECT_FALSE(f.bytes.empty()) << f.path;
    }
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
    EXPECT_EQ(got.size(), want.size()) << "a file is produced twice";
}

// Generates everything a second time in the same process, so state carried over from the first
// run, such as a random generator that is not seeded afresh, shows up as a difference.
TEST(Assetgen, OutputIsDeterministic) {
    AssetList again;
    assetgen_all(again);
    // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(again.size(), assets().size());
    for (size_t i = 0; i < again.size(); i++)
        EXPECT_TRUE(again[i].bytes == assets()[i].bytes) << again[i].path;
}

TEST(Assetgen, WriteRestoresOnlyMissingOrDamagedFiles) {
    // The process id keeps test programs running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("assetgen_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    AssetList few = {part('k')[0], part('k')[1]};
    // The three counts follow the state of the disk: both files are missing, so 2; both match, so
    // 0; one is damaged, so 1.
    EXPECT_EQ(assetgen_write(dir.string(), few), 2);
    EXPECT_EQ(assetgen_write(dir.string(), few), 0);
    // The stream is a temporary and closes at the end of this statement, so the damaged bytes are
    // on disk before assetgen_write compares them.
    std::ofstream(dir / few[1].path, std::ios::binary | std::ios::trunc) << "broken";
    EXPECT_EQ(assetgen_write(dir.string(), few), 1);
    std::ifstream in(dir / few[1].path, std::ios::binary);
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(back == few[1].bytes);
    std::filesystem::remove_all(dir);
}

TEST(AssetgenKv6, FilesKeepTheFormatInvariants) {
    for (const char* m : MODELS) {
        SCOPED_TRACE(m);
        Kv6File k = kv6(m);
        ASSERT_FALSE(k.voxels.empty());
        // Each entry of columns is the number of voxels in one x, y column, so together they must
        // account for the whole voxel list.
        uint32_t sum = 0;
        for (uint16_t c : k.columns)
            sum += c;
        EXPECT_EQ(sum, k.voxels.size()); // kv6_decode also checks the per-x counts
        // Voxels of a column run top to bottom; the face bits say exactly which neighbours are empty.
        std::set<std::tuple<int, int, int>> filled;
        for (const Kv6Voxel& v : k.voxels)
            filled.insert({v.x, v.y, v.z});
        // Only neighbours in the list that share x and y are compared; z starts over with each new
        // column. Strictly less also rules out the same voxel stored twice.
        for (size_t i = 1; i < k.voxels.size(); i++) {
            if (k.voxels[i].x == k.voxels[i - 1].x && k.voxels[i].y == k.voxels[i - 1].y) {
                EXPECT_LT(k.voxels[i - 1].z, k.voxels[i].z);
            }
        }
        // Counts the voxels whose normal does not point inwards. The check after the loop wants at
        // least nine in ten: of 1000 voxels, 900 pass and 899 fail.
        int outward = 0;
        for (const Kv6Voxel& v : k.voxels) {
            // Each row is a step to a neighbour and the face bit for that side. z grows downwards,
            // so the step -1 in z with bit 0x10 is the top face.
            const int d[6][4] = {{0, 0, -1, 0x10}, {0, 0, 1, 0x20},  {0, -1, 0, 0x04},
                                 {0, 1, 0, 0x08},  {-1, 0, 0, 0x01}, {1, 0, 0, 0x02}};
            float ox = 0, oy = 0, oz = 0;
            for (const auto& e : d) {
                int nx = v.x + e[0], ny = v.y + e[1], nz = v.z + e[2];
                // A neighbour missing from the set is either air or a hidden voxel inside the
                // model. That is why a closed face below can only be checked against the bounds of
                // the box and not against the set.
                bool stored = filled.count({nx, ny, nz}) > 0;
                bool inside = nx >= 0 && ny >= 0 && nz >= 0 && nx < k.sx && ny < k.sy && nz < k.sz;
                if (v.faces & e[3]) { // an open face looks at air
                    EXPECT_FALSE(stored);
                    // Sums the directions of the open faces into a rough outward vector. A voxel
                    // open at the top and on the -x side gives (-1, 0, -1); open on two opposite
                    // sides, those two cancel.
                    ox += float(e[0]), oy += float(e[1]), oz += float(e[2]);
                } else { // a closed face touches a voxel (a hidden one is not stored)
                    EXPECT_TRUE(inside);
                }
            }
            EXPECT_NE(v.faces, 0) << "hidden voxels are not stored";
            const float* n = kv6_normal(v.normal);
            // The dot product is negative only when the normal leans away from the open side; zero
            // counts as good.
            outward += n[0] * ox + n[1] * oy + n[2] * oz >= 0.0f;
        }
        // Normals never point into the model (a thin part sees air on both sides: 0 there).
        EXPECT_GE(outward * 10, int(k.voxels.size()) * 9);
    }
}

TEST(AssetgenKv6, NormalTableMatchesTheReader) {
    // The entries are rounded to five decimals, hence the tolerance of 2e-5. Stored normals are
    // indices into this table, so a changed order would turn the shading of every model.
    const float first[3][3] = {
        {0.08847f, 0.0f, -0.99608f}, {-0.11277f, 0.10331f, -0.98824f}, {0.01723f, -0.1963f, -0.98039f}};
    for (int i = 0; i < 3; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(kv6_normal(i)[c], first[i][c], 2e-5f);
    EXPECT_EQ(kv6_normal(255)[2], 1.0f);
    // The lookup must be the inverse of the table: the vector straight down is entry 255, and
    // searching for it gives 255 back.
    EXPECT_EQ(kv6_normal_index(0, 0, 1), 255);
}

TEST(AssetgenKv6, OnlyTeamModelsCarryTeamColour) {
    const std::set<std::string> team = {"playerdead",   "playerhead", "playertorso",
                                        "playertorsoc", "playerarms", "playerleg",
                                        "playerlegc",   "intel",      "cp"};
    // The legs belong to the team models but must hold no voxel of colour 0, so they are taken out
    // again below. Seven models are left that must have one.
    const std::set<std::string> legs = {"playerleg", "playerlegc"}; // trousers and boots only
    for (const char* m : MODELS) {
        Kv6File k = kv6(m);
        // Colour 0 is the mark for team colour. The check works both ways: one purely black voxel
        // in a weapon fails as surely as a torso without any, so dark parts need a colour other
        // than 0.
        bool black = std::any_of(k.voxels.begin(), k.voxels.end(), [](const Kv6Voxel& v) { return v.color == 0; });
        EXPECT_EQ(black, team.count(m) && !legs.count(m)) << m;
    }
}

TEST(AssetgenKv6, FigureFitsThePlayerBody) {
    // Parts hang from the reference point 0.85 above the eye; the body spans from 2.25 below
    // to 0.45 above the position (render height = client height + 1), i.e. 2.1 below the
    // reference to 0.6 above it. Pivot z below is the client's flipped one: size z - file pivot z.
    auto top = [](const Kv6File& k, float s) { return (float(k.sz) - (float(k.sz) - k.pz)) * s; };
    // With s as the size of a voxel, top comes down to pz * s and bottom to -(sz - pz) * s. A part
    // 10 voxels high with its pivot at 4 and s = 0.1 reaches from 0.4 above the pivot to 0.6 below
    // it.
    auto bottom = [](const Kv6File& k, float s) { return -(float(k.sz) - k.pz) * s; };
    Kv6File head = kv6("playerhead"), torso = kv6("playertorso"), leg = kv6("playerleg"), torsoc = kv6("playertorsoc"),
            legc = kv6("playerlegc"), arms = kv6("playerarms");
    // At 0.1 per voxel this puts the head's pivot 6 voxels below its top.
    EXPECT_NEAR(top(head, 0.1f), 0.6f, 1e-4f);
    EXPECT_NEAR(top(torso, 0.1f), 0.0f, 1e-4f); // torso hangs from its top
    // The leg hangs from the lower end of the torso, so the two heights add up. With both pivots
    // at the top, torso and leg must be 21 voxels high together; making one taller means making
    // the other shorter.
    EXPECT_NEAR(-float(torso.sz) * 0.1f + bottom(leg, 0.1f), -2.1f, 1e-4f);
    EXPECT_NEAR(top(leg, 0.1f), 0.0f, 1e-4f); // hips at the pivot
    // Crouched: eye 0.9 lower, reference 0.8 above it, feet unchanged: 1.15 below the reference.
    EXPECT_NEAR(-float(torsoc.sz) * 0.6f * 0.1f + bottom(legc, 0.1f), -1.15f, 0.05f);
    // Arms reach the tool 1.0 in front and 0.34 to the right (-x): a hand is there.
    bool hand = std::any_of(arms.voxels.begin(), arms.voxels.end(), [&](const Kv6Voxel& v) {
        // Half a voxel is added to measure from the voxel's centre. A hit lies 2.4 to 4.4 voxels
        // to the -x side of the pivot and 9 to 11 voxels in front of it.
        float x = (float(v.x) + 0.5f - arms.px) * 0.1f, fwd = (float(v.y) + 0.5f - arms.py) * 0.1f;
        return std::fabs(x + 0.34f) < 0.1f && std::fabs(fwd - 1.0f) < 0.1f;
    });
    EXPECT_TRUE(hand);
    // Model x grows to the figure's left, forward is file +y: the face is on the +y side.
    int front = 0, back = 0;
    // The eyes are found by darkness: the three channels must add up to less than 150. 0x202020
    // gives 96 and counts, 0x404040 gives 192 and does not. Colour 0 is left out because it stands
    // for the team colour.
    for (const Kv6Voxel& v : head.voxels)
        if (v.color != 0 && ((v.color >> 16) & 255) + ((v.color >> 8) & 255) + (v.color & 255) < 150) { // the eyes
            if (float(v.y) > head.py)
                front++;
            else
                back++;
        }
    EXPECT_GT(front, 0);
    EXPECT_EQ(back, 0);
}

TEST(AssetgenPng, SizesFitTheirRoles) {
    // Images listed here must have exactly this size. Any other image falls under the icon rule
    // below, so a new one that is not a square of 32 or 64 needs an entry.
    const std::map<std::string, std::pair<unsigned, unsigned>> sizes = {
        {"png/splash.png", {640, 480}},    {"png/semi.png", {1024, 768}},    {"png/smg.png", {1024, 768}},
        {"png/shotgun.png", {1024, 768}},  {"png/target.png", {16, 16}},     {"png/health.png", {64, 64}},
        {"png/indicator.png", {128, 128}}, {"png/player.png", {32, 32}},     {"png/ui/bg.png", {512, 512}},
        {"png/ui/input.png", {32, 32}},    {"png/ui/flags.png", {512, 512}}, {"png/white.png", {8, 8}}};
    for (const AssetFile& f : part('p')) {
        std::vector<unsigned char> px;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng::decode(px, w, h, f.bytes), 0u) << f.path;
        auto it = sizes.find(f.path);
        if (it != sizes.end())
            EXPECT_EQ(std::make_pair(w, h), it->second) << f.path;
        else
            EXPECT_TRUE(w == h && (w == 32 || w == 64)) << f.path; // icons
    }
}

TEST(AssetgenPng, ProgramIconIsSquareAtEachSizeWithClearCorners) {
    // The loop pairs icon i with size i, so the generator has to emit the icons in the order of
    // ASSETGEN_ICON_SIZES.
    ASSERT_EQ(part('i').size(), size_t(ASSETGEN_ICON_COUNT));
    for (int i = 0; i < ASSETGEN_ICON_COUNT; i++) {
        const AssetFile& f = part('i')[size_t(i)];
        std::vector<unsigned char> px;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng::decode(px, w, h, f.bytes), 0u) << f.path;
        EXPECT_EQ(w, unsigned(ASSETGEN_ICON_SIZES[i])) << f.path;
        EXPECT_EQ(h, w) << f.path;
        // Decoded pixels are RGBA, four bytes each, row by row; offset 3 is alpha. In an icon 16
        // wide, pixel (8, 8) has its alpha at (8 * 16 + 8) * 4 + 3 = 547.
        auto alpha = [&](unsigned x, unsigned y) { return px[(size_t(y) * w + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0) << f.path; // the block stands free on the desktop
        EXPECT_EQ(alpha(w - 1, h - 1), 0) << f.path;
        EXPECT_EQ(alpha(w / 2, h / 2), 255) << f.path; // and is solid where it is
        EXPECT_EQ(alpha(w / 2, h / 4), 255) << f.path;
    }
}

TEST(AssetgenPng, StretchedAndCutImagesHaveTheirLayout) {
    // The width is returned along with the pixels because the callers need it to step from row to
    // row.
    auto load = [](const char* p) {
        std::vector<unsigned char> px;
        unsigned w, h;
        lodepng::decode(px, w, h, find(p)->bytes);
        return std::make_pair(px, w);
    };
    // The input box's middle slice (u 0.25 ... 0.75) is stretched: every row is uniform there.
    auto [box, bw] = load("png/ui/input.png");
    // Of 32 columns the middle slice covers 8 to 23. Column 8 is the reference for the other 15 in
    // the same row; rows may differ from one another, which leaves room for a border at the top
    // and bottom.
    for (unsigned y = 0; y < 32; y++)
        for (unsigned x = 9; x < 24; x++)
            for (int c = 0; c < 4; c++)
                EXPECT_EQ(box[(y * bw + x) * 4 + c], box[(y * bw + 8) * 4 + c]) << x << "," << y;
    // Scopes: clear glass in the middle ring, opaque corners.
    for (const char* s : {"png/semi.png", "png/smg.png", "png/shotgun.png"}) {
        auto [px, w] = load(s);
        EXPECT_EQ(px[3], 255) << s;
        // This is pixel (712, 584), 200 right of and 200 below the centre (512, 384), so about 283
        // pixels out along the diagonal and clear of any lines through the middle.
        EXPECT_EQ(px[((768 / 2 + 200) * w + 512 + 200) * 4 + 3], 0) << s;
    }
    // Crosshair centre is opaque white, its corners transparent.
    auto [t, tw] = load("png/target.png");
    // An image 16 pixels wide has no single middle pixel; (8, 8) is the lower right of the four
    // around the centre.
    EXPECT_EQ(t[(8 * tw + 8) * 4 + 0], 255);
    EXPECT_EQ(t[3], 0);
}

TEST(AssetgenPng, TintedIconsAreGrey) {
    // The HUD colours these by the GL colour (health, ammunition, markers): any hue of their
    // own would distort the tint.
    for (const char* p : {"png/health.png", "png/block.png", "png/grenade.png", "png/semiammo.png", "png/smgammo.png",
                          "png/shotgunammo.png", "png/player.png", "png/medical.png", "png/intel.png",
                          "png/command.png", "png/target.png", "png/ui/wait.png", "png/ui/arrow.png"}) {
        std::vector<unsigned char> px;
        unsigned w, h;
        ASSERT_EQ(lodepng::decode(px, w, h, find(p)->bytes), 0u) << p;
        int opaque = 0, coloured = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            // Nearly invisible pixels are skipped, since their colour has no visible effect.
            if (px[i + 3] < 16)
                continue;
            opaque++;
            // Grey means that red, green and blue agree; a difference of up to 4 is let through
            // for rounding. (200, 198, 201) passes, (200, 190, 200) counts as coloured.
            coloured += std::abs(px[i] - px[i + 1]) > 4 || std::abs(px[i + 1] - px[i + 2]) > 4;
        }
        // Without this an empty image would pass as grey. A 32 by 32 icon needs more than 1024 /
        // 20 = 51 visible pixels.
        EXPECT_GT(opaque, int(w * h / 20)) << p;
        EXPECT_EQ(coloured, 0) << p;
    }
}

TEST(AssetgenPng, FlagAtlasHasOneDistinctCellPerCode) {
    const auto& codes = flag_codes();
    ASSERT_EQ(codes.size(), 250u);
    // Sorted and without repeats, so a code's position in the list is also its cell number in the
    // atlas.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 250u);
    EXPECT_EQ(codes.front(), "AD");
    EXPECT_EQ(codes[249], "ZW");
    // Cell k starts at u = (k mod 14) * 0.0703125, v = (k div 14) * 0.046875 of the image.
    EXPECT_EQ(int(13 * 0.0703125 * FLAG_ATLAS), 13 * FLAG_CELL_W);
    // At an atlas side of 512 a cell is 36 by 24 pixels. Both factors are exact binary fractions,
    // so the conversion to int loses nothing. The last column and row are tested because an error
    // in the cell size is largest there.
    EXPECT_EQ(int(17 * 0.046875 * FLAG_ATLAS), 17 * FLAG_CELL_H);
    std::vector<unsigned char> px;
    unsigned w, h;
    ASSERT_EQ(lodepng::decode(px, w, h, find("png/ui/flags.png")->bytes), 0u);
    std::set<std::vector<unsigned char>> seen;
    for (int k = 0; k < 250; k++) {
        std::vector<unsigned char> cell;
        // Cells fill the atlas row by row, 14 to a row. The last one, k = 249, is in column 11 of
        // row 17.
        int ox = (k % 14) * FLAG_CELL_W, oy = (k / 14) * FLAG_CELL_H;
        // The outermost pixel on each side is left out, so flags that differ only in their border
        // count as equal.
        for (int y = 1; y < FLAG_CELL_H - 1; y++)
            for (int x = 1; x < FLAG_CELL_W - 1; x++)
                for (int c = 0; c < 4; c++)
                    cell.push_back(px[(size_t(oy + y) * w + size_t(ox + x)) * 4 + c]);
        EXPECT_TRUE(std::any_of(cell.begin() + 3, cell.end(), [](unsigned char a) { return a == 255; }))
            << codes[size_t(k)];
        // insert reports false when the same bytes are already in the set. One differing channel
        // in one pixel is enough to pass, so flags that look alike still need some difference.
        EXPECT_TRUE(seen.insert(cell).second) << codes[size_t(k)] << " repeats an earlier flag";
    }
}

TEST(AssetgenWav, SoundsAreMono16BitAndUnclipped) {
    auto dir = std::filesystem::temp_directory_path() / ("assetgen_wav_" + std::to_string(::getpid()));
    const AssetList& wavs = part('w');
    // The sounds go to disk because sf_open takes a path. The count matches only if none of them
    // was there before, as unchanged files are not counted.
    ASSERT_EQ(assetgen_write(dir.string(), wavs), int(wavs.size()));
    for (const AssetFile& f : wavs) {
        SCOPED_TRACE(f.path);
        // libsndfile expects a zeroed info when opening for reading and fills it in itself.
        SF_INFO info{};
        SNDFILE* s = sf_open((dir / f.path).c_str(), SFM_READ, &info);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        double seconds = double(info.frames) / info.samplerate;
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 4.0);
        // One short per frame is the right size for mono, where a frame is a single sample.
        std::vector<short> pcm(size_t(info.frames));
        sf_readf_short(s, pcm.data(), info.frames);
        sf_close(s);
        int peak = 0;
        double sq = 0;
        for (short v : pcm) {
            // Widened to int first, because the magnitude of -32768 does not fit in a short.
            peak = std::max(peak, std::abs(int(v)));
            sq += double(v) * v;
        }
        // The peak has to lie between 8001 and 31999, which keeps the loudest sample short of the
        // 16-bit limit of 32767.
        EXPECT_LT(peak, 32000) << "clipped";
        EXPECT_GT(peak, 8000) << "too quiet";
        // The root mean square catches what the peak misses: a single sample of 10000 in 44100
        // silent ones passes the peak test but gives only about 48 here.
        EXPECT_GT(std::sqrt(sq / double(pcm.size())), 300.0) << "nearly silent";
        // The first and last sample share one allowance, since a jump from or to silence at either
        // end is heard as a click: 150 and -200 add up to 350 and pass.
        EXPECT_LT(std::abs(pcm.front()) + std::abs(pcm.back()), 400) << "starts or ends with a click";
    }
    std::filesystem::remove_all(dir);
}
