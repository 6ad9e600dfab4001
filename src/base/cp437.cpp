/*
 * Converts text between code page 437 and UTF-8, one character at a time by way of its Unicode
 * code point. Bytes below 128 map to themselves; the others use one table, indexed in one
 * direction and searched in the other. Malformed UTF-8 decodes to 0xFFFD, which the table does not
 * hold, so it ends up as '?'.
 */
#include "base/cp437.h"

namespace {

// The characters of bytes 0x80 to 0xFF.
constexpr uint16_t upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// One character from the UTF-8 text at *at, moving past it; 0xFFFD for a byte
// that starts no well-formed sequence (only that byte is passed).
uint32_t next_utf8(std::string_view s, size_t* at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b = byte(*at);
    // The number of continuation bytes the lead byte announces; -1 for a stray continuation byte
    // or a lead of 0xF8 and more.
    const int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    (*at)++;
    if (more == 0)
        return b;
    if (more < 0 || *at + static_cast<size_t>(more) > s.size())
        return 0xFFFD;
    // Keeps the payload bits of the lead byte. For 0xE2 0x96 0x88, more is 2 and the mask 0x0F: cp
    // goes from 2 to 0x96 to 0x2588, which is byte 0xDB of the code page.
    uint32_t cp = b & (0x3F >> more);
    for (int k = 0; k < more; k++) {
        const uint8_t c = byte(*at + static_cast<size_t>(k));
        // The position still stands just after the lead byte, so the byte that broke the sequence
        // is decoded again by itself: 0xC3 followed by 'A' gives '?' and then 'A'.
        if ((c & 0xC0) != 0x80)
            return 0xFFFD;
        cp = cp << 6 | (c & 0x3F);
    }
    // The smallest code point that needs each length. Lower values are overlong forms, such as
    // 0xC0 0x80 for 0; they, surrogates and values past 0x10FFFF are refused after the whole
    // sequence is passed, so each gives a single '?'.
    static constexpr uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    *at += static_cast<size_t>(more);
    return cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
}

// Three bytes are enough, as no table entry is above 0xFFFF. 0xE9 becomes 0xC3 0xA9.
void put_utf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | cp >> 6);
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | cp >> 12);
        *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

uint32_t cp437_to_unicode(uint8_t byte) { return byte < 0x80 ? byte : upper[byte - 0x80]; }

uint8_t cp437_from_unicode(uint32_t codepoint) {
    if (codepoint < 0x80)
        return static_cast<uint8_t>(codepoint);
    for (int i = 0; i < 128; i++)
        if (upper[i] == codepoint)
            return static_cast<uint8_t>(0x80 + i);
    return '?';
}

std::string cp437_from_utf8(std::string_view utf8) {
    std::string out;
    // No increment is needed: next_utf8 moves the position by at least one byte, even on malformed
    // input.
    for (size_t at = 0; at < utf8.size();)
        out += static_cast<char>(cp437_from_unicode(next_utf8(utf8, &at)));
    return out;
}

std::string cp437_to_utf8(std::string_view text) {
    std::string out;
    for (char c : text)
        put_utf8(&out, cp437_to_unicode(static_cast<uint8_t>(c)));
    return out;
}
