#include "app/qt/desktop.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <cstdlib>

namespace tarvel::view {
namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// In the child: start the platform and end, saying nothing. The child must leave no trace a
// desktop keeps: no session-manager client, no startup notification taken from the real window.
[[noreturn]] void StartPlatformAndEnd()
{
    ::unsetenv("SESSION_MANAGER");
    ::unsetenv("DESKTOP_STARTUP_ID");
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    qInstallMessageHandler(Quiet);
    int argc = 1;
    char name[] = "tarvel";
    char* argv[] = {name, nullptr};
    QGuiApplication probe(argc, argv);
    ::_exit(0);  // nothing of the platform is torn down: the process is gone
}

}  // namespace

bool DesktopNamed() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

bool PlatformStarts()
{
    const pid_t child = ::fork();
    if (child < 0) return true;
    if (child == 0) StartPlatformAndEnd();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return true;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tarvel::view
