#pragma once
// Scripted packets: a text file of timed raw packets that the server plays to
// every client after it joins, malformed ones included, to test the client's readers.
// One packet per line: "<seconds after the join> [@SLOT] <hex bytes>", the packet id
// first; "@SLOT" plays the line to that slot only. Spaces between bytes are allowed,
// '#' starts a comment, blank lines are skipped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SvScriptPacket {
    float time;                 // seconds after the join, >= 0
    std::vector<uint8_t> bytes; // the whole ENet packet; may be empty
    int to = -1;                // the only slot it is played to; -1 for every client
};

// Parses a script; packets come out sorted by time (stable for equal times).
// On a bad line returns false with error naming the line number.
bool sv_script_parse(std::string_view text, std::vector<SvScriptPacket>* out, std::string* error);
