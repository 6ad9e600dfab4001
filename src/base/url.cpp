#include "base/url.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

void url_open(const char* url) {
    // Only web addresses: anything else could make the opener run a local file.
    if (!url || (strncmp(url, "https://", 8) != 0 && strncmp(url, "http://", 7) != 0))
        return;
    pid_t child = fork();
    if (child < 0)
        return;
    if (child > 0) {
        // The child leaves at once, once its own child runs the opener.
        waitpid(child, nullptr, 0);
        return;
    }
    // The grandchild runs the opener, so nobody has to wait for it.
    setsid();
    if (fork() != 0)
        _exit(0);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    execlp("xdg-open", "xdg-open", url, static_cast<char*>(nullptr));
    _exit(127);
}
