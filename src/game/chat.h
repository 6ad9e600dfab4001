#pragma once
// The two message stores the screens show: the chat log with the kill feed,
// and the centre message.

#include <cstdint>

constexpr int CHAT_CHANNELS = 2; // 0 chat and system messages, 1 kill feed
constexpr int CHAT_LINES = 10;   // line 1 newest, 9 oldest; line 0 of channel 0 is being typed
constexpr int CHAT_LINE_SIZE = 256;
constexpr int CHAT_INPUT_MAX = 128;       // characters the typed line holds
constexpr uint32_t CHAT_WHITE = 0xFFFFFF; // line colours, 0x00BBGGRR
constexpr uint32_t CHAT_RED = 0x0000FF;

extern char chat[CHAT_CHANNELS][CHAT_LINES][CHAT_LINE_SIZE];
extern uint32_t chat_color[CHAT_CHANNELS][CHAT_LINES]; // 0x00BBGGRR
extern float chat_timer[CHAT_CHANNELS][CHAT_LINES];    // window_time when added
extern char chat_popup[CHAT_LINE_SIZE];
extern float chat_popup_timer;
extern float chat_popup_duration;
extern int32_t chat_input_mode;    // 0 not typing, 1 global message, 2 team message
extern uint8_t chat_input_swallow; // drop the next typed character

// Pushes the channel's lines down one and puts text (cut to 255) in line 1.
void chat_add(int channel, uint32_t color, const char* text);
// Shows text (cut to 255) in the centre for duration seconds.
void chat_showpopup(const char* text, float duration);
