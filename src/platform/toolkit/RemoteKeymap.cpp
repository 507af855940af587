#include "platform/toolkit/RemoteKeymap.h"
#include "platform/system/Display.h"

#include <QFileInfo>
#include <QStringList>
#include <QtGlobal>

namespace {

const char ParametersVariable[] = "QT_QPA_EVDEV_KEYBOARD_PARAMETERS";

// Only these two read keys through Qt's evdev reader; "linuxfb:fb=/dev/fb1" and fallback lists
// such as "xcb;linuxfb" name them too.
bool ReadsEvdevKeys(const QString& Platform) {
    for (const QString& Entry : Platform.split(QLatin1Char(';'))) {
        const QString Name = Entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (Name.compare(QLatin1String("linuxfb"), Qt::CaseInsensitive) == 0 ||
            Name.compare(QLatin1String("eglfs"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ProgramDir(const char* Argv0) {
    // The program's own file, wherever it was started from; argv[0] only if /proc is missing.
    QString Program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (Program.isEmpty() && Argv0)
        Program = QFileInfo(QString::fromLocal8Bit(Argv0)).absoluteFilePath();
    return QFileInfo(Program).absolutePath();
}

} // namespace

QString RemoteKeymapFile(const QString& ProgramDir) {
    for (const char* Relative :
         {"/../share/tunla/tunla-remote.qmap", "/share/tunla/tunla-remote.qmap"}) {
        const QFileInfo File(ProgramDir + QLatin1String(Relative));
        if (File.isFile())
            return File.canonicalFilePath();
    }
    return {};
}

std::optional<QString> KeyboardParametersWithKeymap(const QString& Platform,
                                                    const QString& Parameters,
                                                    const QString& Keymap) {
    // The reader splits its parameters at colons, so such a path cannot be passed.
    if (Keymap.isEmpty() || Keymap.contains(QLatin1Char(':')) || !ReadsEvdevKeys(Platform))
        return std::nullopt;
    for (const QString& Part : Parameters.split(QLatin1Char(':'))) {
        if (Part.startsWith(QLatin1String("keymap=")))
            return std::nullopt;
    }
    const QString Added = QLatin1String("keymap=") + Keymap;
    return Parameters.isEmpty() ? Added : Parameters + QLatin1Char(':') + Added;
}

void UseRemoteKeymap(int argc, char** argv) {
    const QString Platform = QtPlatformOf(argc, argv);
    if (!ReadsEvdevKeys(Platform))
        return;
    const auto Parameters =
        KeyboardParametersWithKeymap(Platform, qEnvironmentVariable(ParametersVariable),
                                     RemoteKeymapFile(ProgramDir(argc > 0 ? argv[0] : nullptr)));
    if (Parameters)
        qputenv(ParametersVariable, Parameters->toLocal8Bit());
}
