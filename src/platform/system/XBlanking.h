#pragma once

#include <cstdint>

/// While it lives, the X server's own screen saver stays off, so that it neither blanks the
/// display nor shows its pattern over the program's own saver; the server's settings come back
/// when it ends. Does nothing on any other windowing system.
class TXBlankingOff {
public:
    TXBlankingOff();
    ~TXBlankingOff();
    TXBlankingOff(const TXBlankingOff&) = delete;
    TXBlankingOff& operator=(const TXBlankingOff&) = delete;

    /// Whether the X server's saver was turned off.
    bool Active() const { return FConnection != nullptr; }

private:
    void* FConnection = nullptr;
    std::int16_t FTimeout = 0, FInterval = 0;
    std::uint8_t FPreferBlanking = 0, FAllowExposures = 0;
};
