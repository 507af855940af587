// tunla-bench-floor-player: the bare player (bench/bare) with the least a player on a screen
// does while an album plays: one 800 x 600 window with a picture behind a line of time, drawn
// anew whenever mpv tells the whole second changed. It says "ready" on its standard error once
// its window is up and the player started, plays the files as one playlist at SIGUSR1, and
// idles once the last has played out, until killed.
//
//   tunla-bench-floor-player AO FILE...
#include "platform/PlayerOptions.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <mpv/client.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int TimeReply = 1;

class TFloorWindow : public QWidget {
public:
    explicit TFloorWindow(mpv_handle* Mpv) : FMpv(Mpv), FPicture(800, 600, QImage::Format_RGB32) {
        setWindowFlag(Qt::FramelessWindowHint);
        setFixedSize(800, 600);
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (int Y = 0; Y < FPicture.height(); ++Y) {
            auto* Line = reinterpret_cast<QRgb*>(FPicture.scanLine(Y));
            for (int X = 0; X < FPicture.width(); ++X)
                Line[X] = qRgb(X * 255 / 800, 40, Y * 255 / 600);
        }
        QFont Font(QStringLiteral("Trebuchet MS"));
        Font.setPixelSize(18);
        setFont(Font);
        mpv_observe_property(FMpv, TimeReply, "time-pos", MPV_FORMAT_INT64);
        mpv_set_wakeup_callback(
            FMpv,
            [](void* Self) {
                // Called with mpv's own lock held, on any thread: the events are read later.
                QMetaObject::invokeMethod(
                    static_cast<TFloorWindow*>(Self),
                    [Self] { static_cast<TFloorWindow*>(Self)->Drain(); }, Qt::QueuedConnection);
            },
            this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        Painter.drawImage(0, 0, FPicture);
        Painter.setPen(Qt::white);
        Painter.drawText(
            TimeLine(), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("%1:%2").arg(FSeconds / 60).arg(FSeconds % 60, 2, 10, QLatin1Char('0')));
    }

private:
    static QRect TimeLine() { return {336, 561, 441, 28}; }

    void Drain() {
        for (;;) {
            const mpv_event* Event = mpv_wait_event(FMpv, 0);
            if (Event->event_id == MPV_EVENT_NONE)
                return;
            if (Event->event_id != MPV_EVENT_PROPERTY_CHANGE || Event->reply_userdata != TimeReply)
                continue;
            const auto* Property = static_cast<const mpv_event_property*>(Event->data);
            if (Property->format != MPV_FORMAT_INT64)
                continue;
            FSeconds = static_cast<int>(*static_cast<const std::int64_t*>(Property->data));
            update(TimeLine());
        }
    }

    mpv_handle* FMpv;
    QImage FPicture;
    int FSeconds = 0;
};

} // namespace

int main(int Argc, char** Argv) {
    if (Argc < 3) {
        std::fprintf(stderr, "usage: tunla-bench-floor-player AO FILE...\n");
        return 2;
    }
    // Blocked before any thread starts, so only the waiting thread below takes it.
    sigset_t Start;
    sigemptyset(&Start);
    sigaddset(&Start, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &Start, nullptr);
    QApplication App(Argc, Argv);
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* Mpv = mpv_create();
    if (!Mpv)
        return 1;
    for (const auto& [Name, Value] : PlayerSafetyOptions)
        mpv_set_option_string(Mpv, Name, Value);
    mpv_set_option_string(Mpv, "ao", Argv[1]);
    if (const int Error = mpv_initialize(Mpv); Error < 0) {
        std::fprintf(stderr, "tunla-bench-floor-player: mpv_initialize: %s\n",
                     mpv_error_string(Error));
        return 1;
    }
    TFloorWindow Window(Mpv);
    Window.show();
    const std::vector<std::string> Files(Argv + 2, Argv + Argc);
    // As the bare player: the first file is loaded anew, after its lead-in.
    std::thread([Start, Mpv, Files] {
        int Signal = 0;
        sigwait(&Start, &Signal);
        const std::string LeadIn = std::string(PlayerLeadIn[0]) + "=" + PlayerLeadIn[1];
        for (std::size_t I = 0; I < Files.size(); ++I) {
            const char* Args[] = {"loadfile", Files[I].c_str(), I == 0 ? "replace" : "append",
                                  I == 0 ? LeadIn.c_str() : nullptr, nullptr};
            mpv_command(Mpv, Args);
        }
    }).detach();
    std::fprintf(stderr, "ready\n");
    const int Result = App.exec();
    mpv_terminate_destroy(Mpv);
    return Result;
}
