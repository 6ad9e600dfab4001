// Recordings: the reader of a whole file, the recorder with its writer thread,
// the folder's names, pruning and listing.
#include "net/demo.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "base/console.h"
#include "base/file.h"
#include "base/paths.h"

// Turns received packets into a file and a file back into packets. Recording goes begin, packet,
// end on the caller's thread; these calls share the one `writer` with a background thread, which
// swaps the pending bytes out under the lock and writes them after releasing it. Playback holds
// the file whole and indexes its records as offsets, so a packet is a view into those bytes.
// Listing walks record headers on disk instead and remembers the results by path.
DemoOptions demo_options;

namespace {

// Shifts build the value, so the result does not depend on the host's byte order, and memcpy
// avoids an unaligned float read. Bytes 00 00 80 3F give 0x3F800000, which is 1.0.
float read_f32(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    memcpy(&f, &v, sizeof f);
    return f;
}

void put_f32(uint8_t* p, float f) {
    uint32_t v;
    memcpy(&v, &f, sizeof v);
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = strlen(tail);
    // The size test comes first: for a shorter string the subtraction would wrap to a huge
    // position.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The recorder. The frame appends whole records to `pending` under the lock; the
// writer thread takes them every DEMO_FLUSH_PERIOD (or at the end), writes and
// flushes them, so a kill loses at most that much. A write error stops the
// recording with one line from the writer; the game never waits on the disk.
struct DemoWriter {
    std::mutex lock; // guards pending and stop
    std::condition_variable wake;
    std::vector<uint8_t> pending;
    bool stop = false;
    // Atomic because the writer thread sets it while the main thread reads it without the lock.
    std::atomic<bool> failed{false};
    std::thread thread;
    FILE* file = nullptr; // the writer thread's once started
    std::string path;
    long long records = 0; // main thread's count of appended records
    bool running = false;
    // A process that ends with a recording running (an exit without a disconnect)
    // still flushes it, and a joinable thread must not be destroyed.
    ~DemoWriter();
};
DemoWriter writer;

void writer_run() {
    // Swapped with pending each round and then cleared, so two buffers alternate and keep their
    // capacity.
    std::vector<uint8_t> batch;
    for (;;) {
        bool last;
        {
            std::unique_lock<std::mutex> guard(writer.lock);
            // The predicate ignores spurious wakeups and returns at once when stop was set before
            // the wait began. A timeout also falls through, perhaps with an empty batch.
            writer.wake.wait_for(guard, std::chrono::duration<double>(DEMO_FLUSH_PERIOD), [] { return writer.stop; });
            batch.swap(writer.pending);
            // Read under the same lock as the swap: when it is true, the batch already holds
            // everything appended before the stop, and it is written before the thread returns.
            last = writer.stop;
        }
        // After a failure the loop keeps running without writing, until demo_record_end sets stop
        // and joins it.
        if (!batch.empty() && writer.file && !writer.failed) {
            const bool ok =
                fwrite(batch.data(), 1, batch.size(), writer.file) == batch.size() && fflush(writer.file) == 0;
            if (!ok) {
                printf("Recording stopped: could not write %s (%s)\n", writer.path.c_str(), strerror(errno));
                writer.failed = true;
                fclose(writer.file);
                writer.file = nullptr;
            }
        }
        batch.clear();
        if (last)
            return;
    }
}

DemoWriter::~DemoWriter() { demo_record_end(); }

} // namespace

// The span borrows from demo.bytes, so it dies when that vector is refilled or the Demo is
// destroyed.
std::span<const uint8_t> demo_packet(const Demo& demo, const DemoRecord& r) {
    return std::span<const uint8_t>(demo.bytes.data() + r.offset, r.length);
}

bool demo_parse(Demo& demo, std::string* problem) {
    demo.records.clear();
    demo.length = 0.0f;
    demo.has_map = false;
    problem->clear();
    const std::vector<uint8_t>& b = demo.bytes;
    // Keeps every record offset within uint32_t: 2 GiB is 2147483648, below the 4294967295 limit.
    if (b.size() > DEMO_FILE_MAX) {
        *problem = "too large to index";
        return false;
    }
    if (b.size() < DEMO_HEADER_SIZE) {
        *problem = "too short for a replay";
        return false;
    }
    if (b[0] != DEMO_FILE_VERSION || (b[1] != 3 && b[1] != 4)) {
        char text[96];
        snprintf(text, sizeof text, "not a replay of a known version (file version %u, protocol %u)", b[0], b[1]);
        *problem = text;
        return false;
    }
    demo.protocol = b[1];
    size_t at = DEMO_HEADER_SIZE;
    float last = 0.0f;
    bool went_back = false;
    while (at < b.size()) {
        // Compares what is left rather than adding to `at`. With 12 bytes and at = 8, the 4 left
        // cannot hold a 6-byte header, so indexing stops and the earlier records stay.
        if (b.size() - at < DEMO_RECORD_HEADER) {
            *problem = "ends inside a record";
            break;
        }
        float t = read_f32(&b[at]);
        const uint16_t length = uint16_t(b[at + 4] | b[at + 5] << 8);
        // The header check above keeps this subtraction from wrapping. In a 20-byte file with at =
        // 2, 12 bytes remain for the packet, so a length of 13 counts as cut.
        if (length > b.size() - at - DEMO_RECORD_HEADER) {
            *problem = "ends inside a record";
            break;
        }
        // The negated comparison also catches NaN, which fails every ordering; isfinite catches
        // infinity. Times 5, 3, 6 become 5, 5, 6. A negative first time becomes 0, as `last`
        // starts there.
        if (!(t >= last) || !std::isfinite(t)) {
            went_back = went_back || std::isfinite(t);
            t = last;
        }
        last = t;
        demo.records.push_back(DemoRecord{t, uint32_t(at + DEMO_RECORD_HEADER), length});
        // A map transfer ends with the game state: without one no map is shown.
        if (length > 0 && b[at + DEMO_RECORD_HEADER] == 15) // PacketStateData
            demo.has_map = true;
        at += DEMO_RECORD_HEADER + length;
    }
    demo.length = last;
    if (went_back)
        *problem += std::string(problem->empty() ? "" : "; ") + "time goes back, played in file order";
    if (!demo.has_map)
        *problem += std::string(problem->empty() ? "" : "; ") + "holds no map";
    return true;
}

bool demo_load(const char* path, Demo& demo) {
    char shown[256];
    console_printable(path, strlen(path), shown, sizeof shown);
    // The size first: a file too large to index is not read at all.
    struct stat info;
    // A failed stat is not reported here; the read below decides.
    if (stat(path, &info) == 0 && uint64_t(info.st_size) > DEMO_FILE_MAX) {
        printf("Replay %s refused: larger than %zu MiB\n", shown, DEMO_FILE_MAX >> 20);
        return false;
    }
    size_t size = 0;
    uint8_t* data = file_try_load(path, &size);
    if (!data) {
        printf("Could not read replay %s\n", shown);
        return false;
    }
    demo.bytes.assign(data, data + size);
    free(data);
    std::string problem;
    if (!demo_parse(demo, &problem)) {
        printf("Replay %s refused: %s\n", shown, problem.c_str());
        // Drops the bytes as well, so a refused file leaves the caller an empty Demo.
        demo = Demo{};
        return false;
    }
    if (!problem.empty())
        printf("Replay %s: %s (%zu records, %.1f s kept)\n", shown, problem.c_str(), demo.records.size(),
               double(demo.length));
    return true;
}

std::string demo_folder() { return paths_file(PathsKind::DATA, "demos"); }

std::string demo_file_name(const char* server, long long unix_time) {
    const time_t t = time_t(unix_time);
    tm parts;
    localtime_r(&t, &parts);
    char stamp[32];
    // demo_list parses this exact layout back out of the name; change both together.
    strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &parts);
    std::string name;
    // Stops at 48 bytes and accepts a null server. A slash becomes an underscore, so the name
    // cannot add a folder: "a/b:1" gives "a_b_1".
    for (const char* c = server ? server : ""; *c && name.size() < 48; c++) {
        // isalnum is undefined for negative values, which a plain char above 127 can have.
        const unsigned char u = static_cast<unsigned char>(*c);
        name += (isalnum(u) || u == '-' || u == '.') ? char(u) : '_';
    }
    if (name.empty())
        name = "server";
    return demo_folder() + "/" + stamp + "_" + name + ".demo";
}

void demo_prune(const char* folder, int keep_files, long long keep_bytes) {
    struct Entry {
        std::string path;
        long long size;
        long long mtime;
    };
    // Collected in full before anything is deleted, because the choice needs the sorted order.
    std::vector<Entry> files;
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        std::string path = std::string(folder) + "/" + e->d_name;
        struct stat info;
        if (!ends_with(path, ".demo") || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        files.push_back(Entry{path, static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtime)});
    }
    closedir(dir);
    // Newest first; the oldest go from the end.
    std::sort(files.begin(), files.end(),
              [](const Entry& a, const Entry& b) { return a.mtime != b.mtime ? a.mtime > b.mtime : a.path > b.path; });
    long long total = 0;
    int kept = 0;
    for (const Entry& f : files) {
        // With keep_bytes 250 and three files of 100, the first two are kept and the third would
        // reach 300, so it goes. A keep_files of 0 or less keeps none.
        if (kept < keep_files && total + f.size <= keep_bytes) {
            kept++;
            total += f.size;
        } else if (remove(f.path.c_str()) == 0) {
            printf("Deleted old replay %s\n", f.path.c_str());
        }
    }
}

bool demo_record_begin(const char* path, uint8_t protocol) {
    // Also needed for the thread: assigning over a std::thread that is still joinable terminates
    // the program.
    demo_record_end();
    // The folder of the path: made when missing, its old files pruned to leave room for this one.
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    paths_make_folder(folder);
    // Runs before the new file exists, so a keep_files of 30 leaves 29 old ones. The byte limit
    // counts the old files only.
    demo_prune(folder.c_str(), demo_options.keep_files - 1, demo_options.keep_bytes);
    FILE* f = fopen(path, "wb");
    if (!f) {
        printf("Not recording: could not create %s (%s)\n", path, strerror(errno));
        return false;
    }
    // These fields are set without the lock because no writer thread exists yet; starting the
    // thread below makes them visible to it.
    writer.file = f;
    writer.path = path;
    writer.records = 0;
    writer.stop = false;
    writer.failed = false;
    writer.pending.clear();
    // The two header bytes go through the buffer too, so the writer reports a failure to write
    // them like any other.
    writer.pending.push_back(DEMO_FILE_VERSION);
    writer.pending.push_back(protocol);
    writer.running = true;
    writer.thread = std::thread(writer_run);
    printf("Recording to %s\n", path);
    return true;
}

void demo_record_packet(float time, std::span<const uint8_t> packet) {
    if (!writer.running || writer.failed)
        return;
    if (packet.size() > DEMO_PACKET_MAX) {
        console_limited("Not recorded: a packet of %zu bytes is longer than a record holds", packet.size());
        return;
    }
    uint8_t head[DEMO_RECORD_HEADER];
    put_f32(head, time);
    // Low byte first: a length of 300 is stored as 44, 1.
    head[4] = uint8_t(packet.size());
    head[5] = uint8_t(packet.size() >> 8);
    // One lock spans both inserts, so a batch never ends between a record's header and its packet.
    std::lock_guard<std::mutex> guard(writer.lock);
    writer.pending.insert(writer.pending.end(), head, head + DEMO_RECORD_HEADER);
    writer.pending.insert(writer.pending.end(), packet.begin(), packet.end());
    writer.records++;
}

void demo_record_end() {
    if (!writer.running)
        return;
    {
        std::lock_guard<std::mutex> guard(writer.lock);
        // Set under the lock so the writer cannot miss it between testing the predicate and going
        // to sleep.
        writer.stop = true;
    }
    writer.wake.notify_one();
    // From here on this thread alone owns the file; it is null if the writer closed it after an
    // error.
    writer.thread.join();
    writer.running = false;
    if (writer.file) {
        if (fclose(writer.file) != 0 && !writer.failed)
            printf("Recording stopped: could not write %s (%s)\n", writer.path.c_str(), strerror(errno));
        writer.file = nullptr;
    }
    if (writer.records == 0)
        remove(writer.path.c_str()); // a refused attempt leaves no empty file behind
    else if (!writer.failed)
        printf("Recorded %s (%lld packets)\n", writer.path.c_str(), writer.records);
    writer.path.clear();
}

bool demo_recording() { return writer.running && !writer.failed; }

const std::string& demo_record_path() { return writer.path; }

float demo_file_length(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0.0f;
    uint8_t head[DEMO_RECORD_HEADER];
    float last = 0.0f;
    // Reads the file header only to step past it; the version is not checked here.
    if (fread(head, 1, DEMO_HEADER_SIZE, f) == DEMO_HEADER_SIZE) {
        while (fread(head, 1, DEMO_RECORD_HEADER, f) == DEMO_RECORD_HEADER) {
            const long length = long(head[4] | head[5] << 8);
            if (fseek(f, length, SEEK_CUR) != 0)
                break;
            // A seek past the end succeeds: the record is whole only if its last byte is there.
            if (length > 0) {
                // Stepping back one byte and reading it leaves the position at the record's end
                // again, ready for the next header.
                if (fseek(f, -1, SEEK_CUR) != 0 || fgetc(f) == EOF)
                    break;
            }
            const float t = read_f32(head);
            // Keeps the largest finite time, which matches the length demo_parse finds for the
            // same records.
            if (std::isfinite(t) && t > last)
                last = t;
        }
    }
    fclose(f);
    return last;
}

std::vector<DemoInfo> demo_list(const char* folder) {
    // Lengths of files seen before, by path, valid while size and time stay.
    static std::map<std::string, DemoInfo> known;
    std::vector<DemoInfo> out;
    DIR* dir = opendir(folder);
    if (!dir)
        return out;
    while (dirent* e = readdir(dir)) {
        DemoInfo d;
        d.name = e->d_name;
        d.path = std::string(folder) + "/" + d.name;
        struct stat info;
        if (!ends_with(d.name, ".demo") || stat(d.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        d.size = info.st_size;
        d.mtime = info.st_mtime;
        auto it = known.find(d.path);
        // A file still being recorded changes size as it is flushed, so it is measured again.
        if (it != known.end() && it->second.size == d.size && it->second.mtime == d.mtime) {
            out.push_back(it->second);
            continue;
        }
        // "YYYY-MM-DD_HH-MM-SS_server.demo"; another name shows the file's own time.
        const std::string stem = d.name.substr(0, d.name.size() - 5);
        int y, mo, da, h, mi, s, used = 0;
        // %n is not counted in the 6 and is set only once the last underscore matched. The stamp's
        // 19 characters plus that underscore make used 20, and the rest is the server, its own
        // underscores included.
        if (sscanf(stem.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d_%n", &y, &mo, &da, &h, &mi, &s, &used) == 6 && used > 0) {
            char date[32];
            snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d", y, mo, da, h, mi);
            d.date = date;
            d.server = stem.substr(size_t(used));
        } else {
            const time_t t = time_t(d.mtime);
            tm parts;
            localtime_r(&t, &parts);
            char date[32];
            strftime(date, sizeof date, "%Y-%m-%d %H:%M", &parts);
            d.date = date;
            d.server = "-";
        }
        d.length = demo_file_length(d.path.c_str());
        known[d.path] = d;
        out.push_back(d);
    }
    closedir(dir);
    std::sort(out.begin(), out.end(), [](const DemoInfo& a, const DemoInfo& b) {
        return a.mtime != b.mtime ? a.mtime > b.mtime : a.name > b.name;
    });
    return out;
}
