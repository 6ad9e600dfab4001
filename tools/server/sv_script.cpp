/*
 * Turns script text into a list of timed packets. The text is cut at newlines, each line loses its
 * comment, and what is left goes through one index that moves past the time, the optional slot and
 * then the hex digits. The first bad line empties the whole result, so a caller gets a full script
 * or nothing.
 */
#include "sv_script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One line without its comment; false when it is not "<seconds> <hex>".
bool parse_line(std::string_view line, SvScriptPacket* p) {
    size_t i = 0;
    while (i < line.size() && is_space(line[i]))
        i++;
    size_t start = i;
    while (i < line.size() && !is_space(line[i]))
        i++;
    // strtof needs a terminated string, which a view into the text is not.
    std::string number(line.substr(start, i - start));
    char* end = nullptr;
    p->time = strtof(number.c_str(), &end);
    // A leftover character rejects "1.5x"; the finite check rejects "nan" and "1e99", and a NaN
    // would also break the ordering of the sort by time.
    if (number.empty() || *end || !std::isfinite(p->time) || p->time < 0)
        return false;
    p->bytes.clear();
    p->to = -1;
    while (i < line.size() && is_space(line[i]))
        i++;
    if (i < line.size() && line[i] == '@') {
        size_t s = ++i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9')
            i++;
        // At most three digits, so atoi cannot overflow.
        if (i == s || i - s > 3)
            return false;
        p->to = atoi(std::string(line.substr(s, i - s)).c_str());
    }
    int high = -1; // first digit of a byte waiting for its second
    for (; i < line.size(); i++) {
        if (is_space(line[i])) {
            if (high >= 0)
                return false; // a byte split by a space
            continue;
        }
        int d = hex_digit(line[i]);
        if (d < 0)
            return false;
        if (high < 0) {
            high = d;
        } else {
            // "1f" gives high = 1 and d = 15, so 1 << 4 | 15 = 31.
            p->bytes.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    // An odd digit count fails; no digits at all pass as an empty packet.
    return high < 0;
}

} // namespace

bool sv_script_parse(std::string_view text, std::vector<SvScriptPacket>* out, std::string* error) {
    out->clear();
    int number = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Without the npos case, npos + 1 wraps to 0 and a last line lacking its newline would be
        // read forever.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // Counted before the blank check, so errors give the line's place in the whole text.
        number++;
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        SvScriptPacket p;
        if (!parse_line(line, &p)) {
            *error = "script line " + std::to_string(number) + ": expected <seconds> [@slot] <hex bytes>";
            out->clear();
            return false;
        }
        out->push_back(std::move(p));
    }
    std::stable_sort(out->begin(), out->end(),
                     [](const SvScriptPacket& a, const SvScriptPacket& b) { return a.time < b.time; });
    return true;
}
