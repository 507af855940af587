#pragma once

#include <string>
#include <sys/types.h>

struct _XDisplay;

/// An X server of the benchmark's own (Xvfb, one screen of 1024 x 768 or the size given, no
/// window manager) for the programs it runs, and a connection to it that watches the focus and
/// types keys as a keyboard does. The server ends when this is destroyed.
class TXServer {
public:
    /// Throws std::runtime_error when the server does not start or answer.
    explicit TXServer(const char* Size = "1024x768");
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    /// The value of DISPLAY for programs run under it.
    const std::string& Display() const { return FDisplay; }
    /// Whether the window that holds the input focus is named Name.
    bool FocusIsOn(const std::string& Name);
    /// Presses and releases Return through XTEST, as a keyboard would, and sends them at once.
    void PressReturn();
    /// The same for the key of an X key symbol's name ("Escape", "Down").
    void PressKey(const char* KeySym);

private:
    pid_t FPid = -1;
    std::string FDisplay;
    _XDisplay* FConnection = nullptr;
};
