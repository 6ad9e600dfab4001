/*
 * Turns the argument list into an SvOptions in one pass from left to right, and holds the help
 * text. Number and duration values go through two strict helpers that write their result only on
 * success, while file names and texts are taken as they are. The kick reason has a lookup of its
 * own that tries names first and then a number. Parsing stops at the first help request, version
 * request or error, so arguments after that point are not looked at. What was stored before the
 * stop stays in the options.
 */
#include "sv_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Disconnect reason names accepted by --kick-after, with the codes the client knows.
struct ReasonName {
    const char* name;
    int code;
};
// Searched in order with an exact, case-sensitive compare. Codes must stay at 0 or above, because
// the lookup returns -1 for an unknown reason.
constexpr ReasonName REASON_NAMES[] = {
    {"banned", 1}, {"limit", 2}, {"protocol", 3}, {"full", 4}, {"kicked", 10},
};

// Accepts a decimal number from min to max, both included, and only if the whole text is used up.
// On failure out keeps its old value.
bool parse_long(const char* text, long min, long max, long* out) {
    // The empty text needs its own test: strtol would return 0 with end at the terminator, which
    // looks like a valid 0.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    long v = strtol(text, &end, 10);
    // A nonzero *end means leftover characters: "80x" stops at the x, and "abc" stops at its first
    // letter because nothing was converted.
    if (errno || *end || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// The same contract as parse_long for a duration from 0 to max seconds, fractions allowed: "2.5"
// gives 2.5.
bool parse_seconds(const char* text, float max, float* out) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    float v = strtof(text, &end);
    // strtof also reads "inf" and "nan", and turns an overflow into infinity. NaN would pass both
    // range comparisons, so isfinite has to catch it.
    if (*end || !std::isfinite(v) || v < 0 || v > max)
        return false;
    *out = v;
    return true;
}

} // namespace

// The text must not be null, since it goes straight into strcmp. "banned" gives 1 through the
// table, "10" gives 10 through the number path, and "256" gives -1.
int sv_options_reason(const char* text) {
    for (const ReasonName& r : REASON_NAMES)
        if (strcmp(text, r.name) == 0)
            return r.code;
    // Left unset here: it is read only when parse_long has succeeded and filled it.
    long v;
    return parse_long(text, 0, 255, &v) ? static_cast<int>(v) : -1;
}

// The defaults quoted in the text are typed by hand, so a changed default in SvOptions or its
// constants must be changed here too.
const char* sv_options_usage() {
    return "usage: stonewick-server [options]\n"
           "  --port N              UDP game port (default 32887, 0 picks a free one)\n"
           "  --http-port N         loopback TCP port of the web service (default 32886,\n"
           "                        0 picks a free one, -1 switches it off)\n"
           "  --map FILE            VXL map to serve (default: a generated map)\n"
           "  --seed N              seed of the generated map and of the bots (default 1)\n"
           "  --mode ctf|tc         capture the intel (default) or territory control\n"
           "  --name TEXT           server name in the server list\n"
           "  --max-players N       player slots, 1 to 255 (default 32)\n"
           "  --respawn SECONDS     delay from death to respawn (default 5)\n"
           "  --spawn-protection SECONDS  no harm from others this long after a spawn (default 2)\n"
           "  --bots N              N server-side players that play (the smaller team; a\n"
           "                        joining player takes a bot's place on a full server)\n"
           "  --bot-skill N         how well the bots play, 0 (easy) to 3 (hard; default 1)\n"
           "  --bots-hold           the bots stand still and hold fire: targets to practise on\n"
           "  --refuse-v3           refuse protocol 3 with reason 3 (the client retries with 4)\n"
           "  --script FILE         packets played to each client after it joins; one per line:\n"
           "                        <seconds after the join> <hex bytes, id first>\n"
           "                        ('#' starts a comment, spaces between bytes are allowed)\n"
           "  --kick-after SECONDS REASON\n"
           "                        disconnect each client SECONDS after it connected, with\n"
           "                        REASON (0-255 or banned, limit, protocol, full, kicked)\n"
           "  --version-text TEXT   body of GET /stwk/version/ (default v0.1.3)\n"
           "  --serverlist FILE     serve FILE as GET /serverlist.json instead of this server\n"
           "  --log-packets         show the bytes of undecodable packets in their console lines\n"
           "                        (each client's packet lines are printed at a bounded rate)\n"
           "  --help                this text\n"
           "  --version             the version\n"
           "Standard input takes commands: players, kick SLOT [REASON], say TEXT,\n"
           "put SLOT X Y [Z] (moves a player or bot to a wire point; no Z: onto the ground), help.\n"
           "Files: it reads only what --map and --script name and writes none; the log goes\n"
           "to standard output.\n"
           "Exit status: 0 after --help or --version, or when stopped (SIGINT, SIGTERM);\n"
           "1 when the map cannot be read or a port cannot be opened; 2 for a bad option or script.\n";
}

// When an option is repeated, the last one wins. The error text is written only when the result is
// ERROR.
SvParse sv_options_parse(int argc, const char* const* argv, SvOptions* o, std::string* error) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // Options that take values read them here; a missing value is an error.
        auto value = [&](int k) -> const char* { return i + k < argc ? argv[i + k] : nullptr; };
        // The message ends with the option, not its value: "--port 70000" gives "bad port:
        // --port".
        auto fail = [&](const char* what) {
            *error = std::string(what) + ": " + a;
            return SvParse::ERROR;
        };
        long v;
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            return SvParse::HELP;
        } else if (!strcmp(a, "--version")) {
            return SvParse::VERSION;
        } else if (!strcmp(a, "--port")) {
            // At the end of the list value(1) is null, which parse_long refuses, so a missing port
            // and a bad one give the same message.
            if (!parse_long(value(1), 0, 65535, &v))
                return fail("bad port");
            o->port = static_cast<int>(v);
            // Steps over the value, which the loop would otherwise read as an option.
            i++;
        } else if (!strcmp(a, "--http-port")) {
            // The lower bound of -1 lets through the value that switches the service off.
            if (!parse_long(value(1), -1, 65535, &v))
                return fail("bad port");
            o->http_port = static_cast<int>(v);
            i++;
        } else if (!strcmp(a, "--map")) {
            // Only presence is checked; whether the file can be read does not show here.
            if (!value(1))
                return fail("missing file");
            o->map_file = value(1);
            i++;
        } else if (!strcmp(a, "--seed")) {
            if (!parse_long(value(1), 0, 0xFFFFFFFFL, &v))
                return fail("bad seed");
            o->seed = static_cast<uint32_t>(v);
            i++;
        } else if (!strcmp(a, "--mode")) {
            // May be null, hence the test of m before each strcmp; a missing mode ends in the same
            // error as an unknown one.
            const char* m = value(1);
            if (m && (!strcmp(m, "ctf") || !strcmp(m, "0")))
                o->mode = 0;
            else if (m && (!strcmp(m, "tc") || !strcmp(m, "1")))
                o->mode = 1;
            else
                return fail("mode must be ctf or tc");
            i++;
        } else if (!strcmp(a, "--name")) {
            if (!value(1))
                return fail("missing name");
            o->name = value(1);
            i++;
        } else if (!strcmp(a, "--max-players")) {
            if (!parse_long(value(1), 1, 255, &v))
                return fail("max players must be 1 to 255");
            o->max_players = static_cast<int>(v);
            i++;
        } else if (!strcmp(a, "--bots")) {
            if (!parse_long(value(1), 0, 255, &v))
                return fail("bad bot count");
            o->bots = static_cast<int>(v);
            i++;
        } else if (!strcmp(a, "--bot-skill")) {
            if (!parse_long(value(1), 0, 3, &v))
                return fail("bot skill must be 0 to 3");
            o->bot_skill = static_cast<int>(v);
            i++;
        } else if (!strcmp(a, "--respawn")) {
            // Writes straight into the options; a refused value leaves the delay as it was.
            if (!parse_seconds(value(1), 255, &o->respawn_delay))
                return fail("bad respawn delay");
            i++;
        } else if (!strcmp(a, "--spawn-protection")) {
            if (!parse_seconds(value(1), 60, &o->spawn_protection))
                return fail("bad spawn protection");
            i++;
        } else if (!strcmp(a, "--bots-hold")) {
            // A plain switch takes no value, so i is not advanced here.
            o->bots_hold = true;
        } else if (!strcmp(a, "--refuse-v3")) {
            o->refuse_v3 = true;
        } else if (!strcmp(a, "--log-packets")) {
            o->log_packets = true;
        } else if (!strcmp(a, "--script")) {
            if (!value(1))
                return fail("missing file");
            o->script_file = value(1);
            i++;
        } else if (!strcmp(a, "--kick-after")) {
            // Negative delays are refused, so the default of -1, meaning no kick, cannot be given
            // on the command line.
            if (!parse_seconds(value(1), 1e6f, &o->kick_after))
                return fail("bad kick delay");
            // The null test protects the strcmp in sv_options_reason and makes a missing reason
            // count as a bad one.
            int reason = value(2) ? sv_options_reason(value(2)) : -1;
            if (reason < 0)
                return fail("bad kick reason");
            o->kick_reason = reason;
            // Two values were used: for "--kick-after 30 full" this skips 30 and full, and the
            // loop's own step reaches the next option.
            i += 2;
        } else if (!strcmp(a, "--version-text")) {
            if (!value(1))
                return fail("missing text");
            o->version_text = value(1);
            i++;
        } else if (!strcmp(a, "--serverlist")) {
            if (!value(1))
                return fail("missing file");
            o->serverlist_file = value(1);
            i++;
        } else {
            // Stray words without dashes end here too, as there are no positional arguments.
            return fail("unknown option");
        }
    }
    // Also the result for an empty command line, which leaves the defaults untouched.
    return SvParse::OK;
}
