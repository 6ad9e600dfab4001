#include "ui/hud_serverlist.h"

Hud hud_serverlist = {};
