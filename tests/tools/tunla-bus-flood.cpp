// Sends COUNT calls to the player on the session bus as fast as the bus takes them, without
// waiting for any answer: Seek and Properties.GetAll by turns. Then waits (at most 60 s) for
// the answers and prints how many came and how many were errors. For the end-to-end tests.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s COUNT\n", argv[0]);
        return 2;
    }
    const int Count = std::atoi(argv[1]);
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    const QString Service = QStringLiteral("org.mpris.MediaPlayer2.tunla");
    const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
    int Answers = 0, Errors = 0;
    for (int I = 0; I < Count; ++I) {
        QDBusMessage Call =
            I % 2 == 0
                ? QDBusMessage::createMethodCall(Service, Path,
                                                 QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                 QStringLiteral("Seek"))
                : QDBusMessage::createMethodCall(Service, Path,
                                                 QStringLiteral("org.freedesktop.DBus.Properties"),
                                                 QStringLiteral("GetAll"));
        if (I % 2 == 0)
            Call << qlonglong(I % 4 == 0 ? 1'000'000 : -1'000'000);
        else
            Call << QStringLiteral("org.mpris.MediaPlayer2.Player");
        auto* Watcher = new QDBusPendingCallWatcher(Bus.asyncCall(Call, 60'000), &App);
        QObject::connect(Watcher, &QDBusPendingCallWatcher::finished, [&](auto* Done) {
            ++Answers;
            if (Done->isError())
                ++Errors;
            Done->deleteLater();
            if (Answers == Count)
                App.quit();
        });
    }
    QTimer::singleShot(60'000, &App, &QCoreApplication::quit);
    if (Answers < Count)
        App.exec();
    std::printf("answers %d errors %d\n", Answers, Errors);
    return 0;
}
