#pragma once
// Recordings of sessions ("demos"): the file layout, the recorder that writes
// every received packet through a buffer flushed on its own thread, the reader
// of a whole file, and the demos folder with its kept count and size.
//
// The layout is the one the community recorder writes: 2 header bytes (file
// version 1, the session's protocol version 3 or 4), then one record per packet
// received from the server in arrival order: f32 seconds since the connection
// was made, u16 length, the packet's bytes (id first), all little-endian. There
// is no index and no trailer: a file cut anywhere holds its whole records.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr uint8_t DEMO_FILE_VERSION = 1;
inline constexpr size_t DEMO_HEADER_SIZE = 2;
inline constexpr size_t DEMO_RECORD_HEADER = 6; // f32 time + u16 length
inline constexpr size_t DEMO_PACKET_MAX = 65535;
inline constexpr double DEMO_FLUSH_PERIOD = 0.5; // seconds between the writer's flushes
// Largest file played: records are indexed by 32-bit offsets, and a file is read whole.
inline constexpr size_t DEMO_FILE_MAX = size_t(2) << 30;

// One packet of a file: its time and where its bytes lie in Demo::bytes.
struct DemoRecord {
    float time;      // seconds since the connection; never below the record before
    uint32_t offset; // of the packet's first byte (its id)
    uint16_t length; // bytes of the packet, id included
};

// A whole file in memory with its records, as demo_parse found them.
struct Demo {
    std::vector<uint8_t> bytes;
    std::vector<DemoRecord> records;
    uint8_t protocol = 0; // 3 or 4, as the header says
    float length = 0.0f;  // time of the last record
    bool has_map = false; // a game state (which ends a map transfer) is in the file
};

// The record's packet (id byte first).
std::span<const uint8_t> demo_packet(const Demo& demo, const DemoRecord& r);

// Indexes demo.bytes (already filled). False, with the reason in *problem, when
// nothing can be played: a short or wrong header. Otherwise true, and *problem
// names what was passed over or cut (empty when nothing): a cut last record or a
// length past the end ends the file there; a time that is not a number or goes
// back is taken as the time of the record before.
bool demo_parse(Demo& demo, std::string* problem);
// Reads and parses a file; false with one console line when it cannot be played,
// and one console line for what was passed over in a file that can.
bool demo_load(const char* path, Demo& demo);

// The folder recordings go to: demos/ in the player's data folder (paths).
std::string demo_folder();
// A file name for a recording that starts now on a server: the folder,
// date and time, and the server's name with what a file name cannot hold replaced.
std::string demo_file_name(const char* server, long long unix_time);
// Deletes the oldest recordings of the folder (by modification time) until at
// most keep_files remain and they hold at most keep_bytes together.
void demo_prune(const char* folder, int keep_files, long long keep_bytes);

// What the recorder keeps; the app copies them from the settings.
struct DemoOptions {
    bool record = true;
    int keep_files = 30;
    long long keep_bytes = 1LL << 30;
};
extern DemoOptions demo_options;

// Starts recording into path (the folder made when missing, old files pruned
// first, on the writer's thread). False with one console line when the file cannot
// be opened. A recording already running is ended first.
bool demo_record_begin(const char* path, uint8_t protocol);
// Appends one received packet; cheap (a copy into the buffer). Nothing when not
// recording, when the packet is longer than a record holds, or after a write error.
void demo_record_packet(float time, std::span<const uint8_t> packet);
// Flushes what is left, closes the file and waits for the writer. A recording that
// holds no record is deleted.
void demo_record_end();
// True while a recording runs and has not failed.
bool demo_recording();
// The file being recorded ("" when none).
const std::string& demo_record_path();

// One recording of the folder, as the browser lists it.
struct DemoInfo {
    std::string path;
    std::string name;   // file name without the folder
    std::string server; // from the file name
    std::string date;   // "YYYY-MM-DD HH:MM" from the file name
    float length = 0;   // seconds
    long long size = 0; // bytes
    long long mtime = 0;
};
// The folder's *.demo files, newest first. Their lengths come from walking the
// records (kept for files whose size and time did not change since the last call).
std::vector<DemoInfo> demo_list(const char* folder);
// Seconds of a file's last whole record, walking its record headers only.
float demo_file_length(const char* path);
