#include "base/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/install.h"

namespace {

// Until paths_init every kind is the working directory (unit tests, tools).
struct Paths {
    std::string dirs[4] = {"", "", "cache/", ""};
    std::string exe_dir; // with a trailing slash
    bool installed = false;
};
Paths paths;

bool is_dir(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string home_dir() {
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/tmp";
}

// The folder of the running executable, with a trailing slash; "" when unknown.
std::string find_exe_dir(const char* argv0) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    std::string exe;
    if (n > 0) {
        exe.assign(buffer, static_cast<size_t>(n));
    } else if (argv0 && strchr(argv0, '/')) {
        char* real = realpath(argv0, nullptr);
        if (real)
            exe = real;
        free(real);
    }
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

} // namespace

std::string paths_xdg(const char* variable, const char* fallback) {
    const char* value = getenv(variable);
    // The variable counts only when absolute; a relative one is ignored.
    if (value && value[0] == '/')
        return value;
    return home_dir() + "/" + fallback;
}

void paths_init(const char* argv0) {
    paths = Paths{};
    paths.exe_dir = find_exe_dir(argv0);
    // A build folder has the assets beside the program; otherwise the installed share folder.
    if (is_dir(paths.exe_dir + "kv6")) {
        paths.dirs[static_cast<int>(PathsKind::ASSET)] = paths.exe_dir;
        return;
    }
    paths.installed = true;
    // Without the "games/../" the lines that name asset files would carry.
    char* data = realpath((paths.exe_dir + SW_DATA_FROM_BIN).c_str(), nullptr);
    paths.dirs[static_cast<int>(PathsKind::ASSET)] =
        (data ? std::string(data) : paths.exe_dir + SW_DATA_FROM_BIN) + "/";
    free(data);
    paths.dirs[static_cast<int>(PathsKind::CONFIG)] = paths_xdg("XDG_CONFIG_HOME", ".config") + "/stonewick/";
    paths.dirs[static_cast<int>(PathsKind::CACHE)] = paths_xdg("XDG_CACHE_HOME", ".cache") + "/stonewick/";
    paths.dirs[static_cast<int>(PathsKind::DATA)] = paths_xdg("XDG_DATA_HOME", ".local/share") + "/stonewick/";
}

bool paths_installed() { return paths.installed; }

const std::string& paths_dir(PathsKind kind) { return paths.dirs[static_cast<int>(kind)]; }

std::string paths_file(PathsKind kind, const char* name) { return paths_dir(kind) + name; }

std::string paths_icon(int size) {
    std::string side = std::to_string(size);
    std::string theme =
        paths.installed ? paths.exe_dir + SW_SHARE_FROM_BIN "/icons/hicolor/" : paths.exe_dir + "icons/hicolor/";
    return theme + side + "x" + side + "/apps/stonewick.png";
}

bool paths_make_dir(PathsKind kind, const char* sub) { return paths_make_folder(paths_dir(kind) + sub); }

bool paths_make_folder(const std::string& path) {
    if (path.empty())
        return true;
    // Each parent in turn; one that exists already is fine.
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        // The player's own folders are private, as XDG asks; a build folder's are not.
        if (mkdir(part.c_str(), paths.installed ? 0700 : 0755) != 0 && errno != EEXIST)
            return false;
    }
    return is_dir(path);
}
