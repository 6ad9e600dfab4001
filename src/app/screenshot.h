#pragma once
// Screenshots: the framebuffer as an upright, opaque PNG in screenshots/.

#include <cstdint>
#include <string>

// Asks for a screenshot of the next finished frame (the key runs after the
// swap, when the back buffer no longer holds what the window shows).
void screenshot_request();
// Takes a requested screenshot; called with the frame complete, before the swap.
void screenshot_before_swap();
// Reads the back buffer, writes screenshots/<unix time>.png and tells the chat.
void screenshot_take();
// Turns width x height RGBA rows read bottom-up into top-down rows with alpha 255.
void screenshot_flip_opaque(const uint8_t* bottom_up, uint8_t* top_down, int width, int height);
// "screenshots/<t>.png" in the player's data folder (base/paths.h)
std::string screenshot_name(long t);
