/*
 * Keeps the log lines and the centre message in fixed arrays that are read directly, each stamped
 * with the window time at which it was added.
 */
#include "game/chat.h"

#include <cstring>

#include "render/window.h"

char chat[CHAT_CHANNELS][CHAT_LINES][CHAT_LINE_SIZE];
uint32_t chat_color[CHAT_CHANNELS][CHAT_LINES];
float chat_timer[CHAT_CHANNELS][CHAT_LINES];
char chat_popup[CHAT_LINE_SIZE];
float chat_popup_timer;
float chat_popup_duration;
int32_t chat_input_mode;
uint8_t chat_input_swallow;

// Copies at most CHAT_LINE_SIZE - 1 characters and always terminates.
static void chat_copy(char* dest, const char* text) {
    size_t n = strnlen(text, CHAT_LINE_SIZE - 1);
    memcpy(dest, text, n);
    dest[n] = 0;
}

void chat_add(int channel, uint32_t color, const char* text) {
    if (channel < 0 || channel >= CHAT_CHANNELS)
        return;
    for (int k = CHAT_LINES - 2; k >= 1; k--) {
        memcpy(chat[channel][k + 1], chat[channel][k], CHAT_LINE_SIZE);
        chat_color[channel][k + 1] = chat_color[channel][k];
        chat_timer[channel][k + 1] = chat_timer[channel][k];
    }
    chat_copy(chat[channel][1], text);
    chat_color[channel][1] = color;
    chat_timer[channel][1] = static_cast<float>(window_time());
}

void chat_showpopup(const char* text, float duration) {
    chat_copy(chat_popup, text);
    chat_popup_timer = static_cast<float>(window_time());
    chat_popup_duration = duration;
}
