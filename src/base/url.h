#pragma once
// Opening a web address in the desktop's default browser.

// Starts the desktop's opener (xdg-open) on url without a shell and without
// waiting for it; does nothing for an empty url or when no opener exists.
void url_open(const char* url);
