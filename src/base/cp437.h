#pragma once
// Code page 437, the text of the wire: names, chat, team and map names are one
// byte a character. Inside the client text is kept in it too; these convert at
// the edges (typed and pasted characters, config.ini, the server list, glyphs).

#include <cstdint>
#include <string>
#include <string_view>

// The character a byte stands for: bytes below 128 are ASCII (control codes
// included), the upper 128 are the code page's letters, signs and box drawing.
uint32_t cp437_to_unicode(uint8_t byte);
// The byte of a character, '?' for one the code page cannot hold.
uint8_t cp437_from_unicode(uint32_t codepoint);
// UTF-8 text to code page 437; unmappable characters and bytes that are not
// UTF-8 become '?'.
std::string cp437_from_utf8(std::string_view utf8);
// Code page 437 text to UTF-8 (for config.ini).
std::string cp437_to_utf8(std::string_view text);
