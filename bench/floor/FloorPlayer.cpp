// tunla-bench-floor-player: the bare player (bench/bare) with the least a player on a screen
// does while an album plays: one 800 x 600 window with a picture behind a line of time, drawn
// anew whenever mpv tells the whole second changed. It says "ready" on its standard error once
// its window is up and the player started, plays the files as one playlist at SIGUSR1, and
// idles once the last has played out, until killed.
//
//   tunla-bench-floor-player AO FILE...
#include "../bare/BareStart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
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
    const sigset_t Start = BlockStartSignal();
    QApplication App(Argc, Argv);
    std::string Error;
    mpv_handle* Mpv = StartBareMpv(Argv[1], Error);
    if (!Mpv) {
        std::fprintf(stderr, "tunla-bench-floor-player: %s\n", Error.c_str());
        return 1;
    }
    TFloorWindow Window(Mpv);
    Window.show();
    // As the bare player plays them, once told to.
    std::thread([Start, Mpv, Files = std::vector<std::string>(Argv + 2, Argv + Argc)] {
        int Signal = 0;
        sigwait(&Start, &Signal);
        if (const std::string Refused = LoadAlbum(Mpv, Files); !Refused.empty())
            std::fprintf(stderr, "tunla-bench-floor-player: %s\n", Refused.c_str());
    }).detach();
    std::fprintf(stderr, "ready\n");
    const int Result = App.exec();
    mpv_terminate_destroy(Mpv);
    return Result;
}
