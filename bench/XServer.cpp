/*
 * Runs a private Xvfb as a child process and talks to it as an ordinary X client. The constructor
 * spawns the server, learns its display number through a pipe and then connects; the focus query
 * and the key presses both go over that one connection. When a step after the spawn fails, the
 * constructor kills and reaps the child itself, because no destructor runs for an object whose
 * constructor threw.
 */
#include "XServer.h"

#include "BenchSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// A window may go away between asking who has the focus and asking its name; Xlib's default
// handler would end the benchmark for that.
int IgnoreXError(::Display*, XErrorEvent*) {
    return 0;
}

} // namespace

TXServer::TXServer(const char* Size) {
    // Xvfb takes width x height x depth, so "1024x768" becomes "1024x768x24".
    const std::string Screen = std::string(Size) + "x24";
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The server writes the display number it picked to descriptor 3.
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 3);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const char* Argv[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                          Screen.c_str(), "-nolisten",  "tcp", nullptr};
    const int Error =
        posix_spawnp(&FPid, "Xvfb", &Actions, nullptr, const_cast<char**>(Argv), environ);
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Pipe[1]);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (Error != 0) {
        ::close(Pipe[0]);
        throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(Error));
    }
    std::string Number;
    // One deadline of 10 s covers both waits, for the number and for the connection.
    const double End = NowMs() + 10000;
    // The number may arrive in pieces: "1" and then "2\n" is display 12, so only the newline
    // completes it.
    while (Number.find('\n') == std::string::npos && NowMs() < End) {
        pollfd Poll{Pipe[0], POLLIN, 0};
        if (::poll(&Poll, 1, 100) <= 0)
            continue;
        char Buffer[32];
        const ssize_t Got = ::read(Pipe[0], Buffer, sizeof Buffer);
        // Zero means no writer is left, as when the server exits early; it can show only because
        // this process closed its own write end.
        if (Got <= 0)
            break;
        Number.append(Buffer, static_cast<size_t>(Got));
    }
    ::close(Pipe[0]);
    if (Number.find('\n') == std::string::npos) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        throw std::runtime_error("Xvfb did not say its display");
    }
    FDisplay = ":" + Number.substr(0, Number.find('\n'));
    while (!(FConnection = XOpenDisplay(FDisplay.c_str())) && NowMs() < End)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!FConnection) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        throw std::runtime_error("Xvfb does not answer on " + FDisplay);
    }
    XSetErrorHandler(IgnoreXError);
}

TXServer::~TXServer() {
    // Disconnect first: by default Xlib ends the whole process when it finds a connection broken.
    XCloseDisplay(FConnection);
    ::kill(FPid, SIGTERM);
    int Ended = 0; // not "Status": Xlib makes that a macro
    while (::waitpid(FPid, &Ended, 0) < 0 && errno == EINTR) {
    }
}

bool TXServer::FocusIsOn(const std::string& Name) {
    Window Focus = None;
    int RevertTo = 0;
    XGetInputFocus(FConnection, &Focus, &RevertTo);
    // Neither value is a real window whose name could be fetched.
    if (Focus == None || Focus == PointerRoot)
        return false;
    char* Title = nullptr;
    if (!XFetchName(FConnection, Focus, &Title) || !Title)
        return false;
    const bool Same = Name == Title;
    XFree(Title);
    return Same;
}

void TXServer::PressReturn() {
    PressKey("Return");
}

void TXServer::PressKey(const char* KeySym) {
    const KeyCode Code = XKeysymToKeycode(FConnection, XStringToKeysym(KeySym));
    XTestFakeKeyEvent(FConnection, Code, True, CurrentTime);
    XTestFakeKeyEvent(FConnection, Code, False, CurrentTime);
    // Xlib buffers requests, and without the flush the key could stay in this process until a
    // later call such as FocusIsOn.
    XFlush(FConnection);
}
