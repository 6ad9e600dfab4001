#pragma once
// Where the program's files are. The read-only assets (kv6/, png/, wav/) are
// found from the executable, never the working directory: beside it in a build
// folder, in the installed share folder otherwise. What the player's game
// writes stays in the working directory when run from a build folder (portable),
// and goes to the XDG folders when installed.

#include <string>

enum class PathsKind {
    ASSET,  // kv6/, png/, wav/ (and fonts/ in a build folder): read only
    CONFIG, // config.ini
    CACHE,  // downloaded maps
    DATA,   // what the player keeps: screenshots/, demos/
};

// Finds the executable (/proc/self/exe, else argv0) and decides between the
// build folder and the installed layout. Before it, every kind is the working
// directory, as the unit tests expect.
void paths_init(const char* argv0);
// True when the assets came from the installed share folder.
bool paths_installed();
// The folder of a kind, with a trailing slash ("" for the working directory):
// portable: ASSET the executable's folder, CONFIG and DATA "", CACHE "cache/";
// installed: ASSET <prefix>/share/games/stonewick/, CONFIG $XDG_CONFIG_HOME/stonewick/,
// CACHE $XDG_CACHE_HOME/stonewick/, DATA $XDG_DATA_HOME/stonewick/ (each with
// the usual fallback under $HOME when the variable is unset or not absolute).
const std::string& paths_dir(PathsKind kind);
// paths_dir(kind) followed by name.
std::string paths_file(PathsKind kind, const char* name);
// Makes paths_dir(kind) followed by sub (which may be empty), with its parents;
// true when the folder exists afterwards.
bool paths_make_dir(PathsKind kind, const char* sub = "");
// The same for any folder (private ones once installed, as XDG asks).
bool paths_make_folder(const std::string& folder);
// The XDG rule for one variable: its value when absolute, else $HOME/fallback
// (home from the password file when HOME is unset). No trailing slash.
std::string paths_xdg(const char* variable, const char* fallback);
// The program's icon of size x size pixels in the hicolor theme: the installed
// share folder's icons/, or the build folder's.
std::string paths_icon(int size);
