/*
 * Turns text from standard input into actions on the game. The poll function gathers bytes in a
 * buffer that lasts between calls, cuts it at newlines and hands each line to the command runner,
 * whose answer goes to the log. The runner takes the line apart word by word and then reads the
 * player table, calls a game function or appends an entry to the game's outgoing queue.
 */
#include "sv_console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sv_log.h"
#include "sv_options.h"

namespace {

// Cuts the next word off the front of `rest` and returns a view into the same text, so the line
// must outlive it. One space after the word is consumed: "kick 3 2" gives "kick" and leaves "3 2".
// An empty result means that nothing but spaces was left.
std::string_view word(std::string_view* rest) {
    size_t start = rest->find_first_not_of(' ');
    if (start == std::string_view::npos) {
        *rest = {};
        return {};
    }
    *rest = rest->substr(start);
    size_t end = rest->find(' ');
    std::string_view w = rest->substr(0, end);
    *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end + 1);
    return w;
}

} // namespace

std::string sv_console_run(SvGame* g, std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::string_view rest = line;
    std::string_view cmd = word(&rest);
    if (cmd.empty())
        return "";
    if (cmd == "players") {
        std::string r = std::to_string(sv_game_player_count(g)) + " connected";
        for (int i = 0; i < SV_SLOTS; i++) {
            const SvPlayer& p = g->players[static_cast<size_t>(i)];
            if (p.connected)
                r += "\n  " + std::to_string(i) + " \"" + p.name + "\" team " + std::to_string(p.team) +
                     (p.bot      ? " bot"
                      : p.joined ? ""
                                 : " (not joined)");
        }
        return r;
    }
    if (cmd == "kick") {
        std::string slot_text(word(&rest));
        std::string reason_text(word(&rest));
        char* end = nullptr;
        long slot = strtol(slot_text.c_str(), &end, 10);
        // A nonzero `*end` catches trailing characters, as in "3x". Empty text needs its own test
        // because strtol returns 0 for it, which would pick slot 0. The range test comes before
        // the table is indexed.
        if (slot_text.empty() || *end || slot < 0 || slot >= SV_SLOTS ||
            !g->players[static_cast<size_t>(slot)].connected)
            return "kick: no player in slot " + slot_text;
        int reason = reason_text.empty() ? 10 : sv_options_reason(reason_text.c_str());
        if (reason < 0)
            return "kick: bad reason " + reason_text;
        // A bot is taken out of the game at once. For a client the kick is queued, and its slot is
        // not cleared here.
        if (g->players[static_cast<size_t>(slot)].bot) {
            sv_game_disconnect(g, static_cast<int>(slot), 0);
            return "removed bot " + slot_text;
        }
        SvOut o;
        o.to = static_cast<int>(slot);
        o.kick = reason;
        g->out.push_back(std::move(o));
        return "kicking " + slot_text + " with reason " + std::to_string(reason);
    }
    if (cmd == "say") {
        size_t start = rest.find_first_not_of(' ');
        // At most 200 bytes are kept, which leaves 56 bytes of the packet buffer below for the
        // other fields.
        std::string text(start == std::string_view::npos ? std::string_view() : rest.substr(start, 200));
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32)
                c = ' ';
        PacketChatMessage m = {255, PACKET_CHAT_SYSTEM, text};
        std::array<uint8_t, 256> buf;
        int n = packet_build(m, buf);
        SvOut o;
        o.bytes.assign(buf.begin(), buf.begin() + n);
        g->out.push_back(std::move(o));
        return "said: " + text;
    }
    if (cmd == "put") {
        std::string slot_text(word(&rest));
        char* end = nullptr;
        long slot = strtol(slot_text.c_str(), &end, 10);
        if (slot_text.empty() || *end || slot < 0 || slot >= SV_SLOTS ||
            !g->players[static_cast<size_t>(slot)].connected)
            return "put: no player in slot " + slot_text;
        const SvPlayer& p = g->players[static_cast<size_t>(slot)];
        if (!p.joined || !p.alive)
            return "put: " + slot_text + " is not playing";
        // X Y and an optional Z, wire frame (z down, the eye's height); without Z the
        // player stands on the ground of the column, as at a spawn.
        float v[3] = {0, 0, 0};
        int count = 0;
        for (std::string_view w = word(&rest); !w.empty(); w = word(&rest)) {
            std::string text(w.substr(0, 40));
            errno = 0;
            float f = strtof(text.c_str(), &end);
            // Testing `count` before the store turns a fourth number into a usage error and keeps
            // `v` within its three elements. errno catches numbers out of float range; isfinite
            // catches "inf" and "nan", which strtof accepts.
            if (count == 3 || *end || errno || !std::isfinite(f))
                return "put: usage put SLOT X Y [Z]";
            v[count++] = f;
        }
        if (count < 2)
            return "put: usage put SLOT X Y [Z]";
        if (v[0] < 0 || v[0] >= 512 || v[1] < 0 || v[1] >= 512 || (count == 3 && (v[2] < 0 || v[2] > 61)))
            return "put: point outside the map";
        // Wire z grows downward, so subtracting raises the player: with the column's top at 62, z
        // becomes 59.6.
        if (count == 2)
            v[2] =
                static_cast<float>(std::min(sv_map_top(&g->map, static_cast<int>(v[0]), static_cast<int>(v[1])), 64)) -
                2.4f;
        sv_game_put(g, static_cast<int>(slot), {v[0], v[1], v[2]});
        char line[96];
        snprintf(line, sizeof line, "put %ld at (%.1f,%.1f,%.1f)", slot, v[0], v[1], v[2]);
        return line;
    }
    if (cmd == "help")
        return "commands: players | kick SLOT [REASON] | say TEXT | put SLOT X Y [Z] | help";
    return "unknown command: " + std::string(cmd.substr(0, 40)) + " (try help)";
}

void sv_console_poll(SvGame* g) {
    static bool open = true;
    static std::string pending;
    if (!open)
        return;
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    // A timeout of 0 keeps the game loop from waiting. POLLHUP is accepted too, so that a closed
    // pipe still reaches read(), whose 0 ends the console.
    while (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
        char buf[512];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            open = false; // end of input (or an error): the console is done
            return;
        }
        pending.append(buf, static_cast<size_t>(n));
        // What earlier calls left holds no newline, so the bytes cut here come from the start of
        // one overlong line: 4000 waiting plus 512 new drops the first 416.
        if (pending.size() > 4096)
            pending.erase(0, pending.size() - 4096); // a line that never ends is noise
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            // The command is a view into `pending`, so the erase has to wait until the run is
            // over. The reply is a string of its own and outlives it.
            std::string reply = sv_console_run(g, std::string_view(pending).substr(0, nl));
            pending.erase(0, nl + 1);
            if (!reply.empty())
                sv_log("%s", reply.c_str());
        }
    }
}
