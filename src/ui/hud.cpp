/*
 * Switches the active screen through one shared pointer and starts on the server browser.
 */
#include "ui/hud.h"

#include "ui/config.h"
#include "ui/hud_serverlist.h"

Hud* hud_active;

void hud_change(Hud* hud) {
    config_key_reset_togglestates();
    hud_active = hud;
    if (hud_active->enter)
        hud_active->enter();
}

void hud_init() { hud_change(&hud_serverlist); }
