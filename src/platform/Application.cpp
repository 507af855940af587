#include "platform/Application.h"

#include "platform/Form.h"
#include "platform/Keys.h"

#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

TApplication* Application = nullptr;

static void InitResources() {
    Q_INIT_RESOURCE(tunla);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
    InitResources();
    // Qt sets the user's locale; numbers must keep the "C" form for the player's sake.
    std::setlocale(LC_NUMERIC, "C");
    setQuitOnLastWindowClosed(false);
    QIcon Icon;
    Icon.addFile(QStringLiteral(":/icons/tunla-64.png"));
    Icon.addFile(QStringLiteral(":/icons/tunla-256.png"));
    setWindowIcon(Icon);
    FTitle =
        TitleFromExecutable(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QStringLiteral("tunla"));
    // Where "Trebuchet MS" is missing, a humanist sans with Cyrillic stands in.
    QFont::insertSubstitutions(QStringLiteral("Trebuchet MS"),
                               {QStringLiteral("PT Sans"), QStringLiteral("DejaVu Sans")});
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

QString TApplication::TitleFromExecutable(const QString& Path) {
    QString Name = QFileInfo(Path).fileName();
    const auto Dot = Name.indexOf(QLatin1Char('.'));
    if (Dot >= 0)
        Name.truncate(Dot);
    if (Name.isEmpty())
        return Name;
    return Name.left(1).toUpper() + Name.mid(1).toLower();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> Form) {
    TForm* Created = FForms.Add(std::move(Form));
    if (!FMainForm)
        FMainForm = Created;
    Created->DoCreate();
}

namespace {

int StopSignalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
    // Only what is safe in a signal handler: the loop learns of it through the pipe.
    const char Byte = 1;
    [[maybe_unused]] auto Written = ::write(StopSignalPipe[1], &Byte, 1);
}

} // namespace

void TApplication::WatchStopSignals() {
    if (StopSignalPipe[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, StopSignalPipe) != 0)
        return;
    auto* Notifier = new QSocketNotifier(StopSignalPipe[0], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this] {
        char Byte;
        while (::read(StopSignalPipe[0], &Byte, 1) > 0) {
        }
        // A service manager's stop ends the program as Escape on the main menu does.
        Terminate();
    });
    struct sigaction Action {};
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (int Signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(Signal, &Action, nullptr);
}

void TApplication::Run() {
    WatchStopSignals();
    if (FMainForm && !FTerminated) {
        Guard([this] { FMainForm->Show(); });
        exec();
    }
    DestroyForms();
}

void TApplication::Terminate() {
    FTerminated = true;
    // exit, not quit: quit would first ask every screen to close, and a screen answers a close
    // request as it answers Escape.
    exit(0);
}

void TApplication::DestroyForms() {
    while (FForms.Count() > 0) {
        std::unique_ptr<TForm> Form = FForms.ExtractLast();
        if (Form->isVisible())
            Form->HideWindow();
        Form->DoDestroy();
        if (Form.get() == FMainForm)
            FMainForm = nullptr;
    }
}

QString TApplication::ErrorBoxText(const QString& Message) {
    if (!Message.isEmpty() && Message.back() > QLatin1Char('.'))
        return Message + QLatin1Char('.');
    return Message;
}

void TApplication::ShowException(const std::exception& E) {
    ShowErrorText(QString::fromUtf8(E.what()));
}

void TApplication::ShowErrorText(const QString& Message) {
    const QString Text = ErrorBoxText(Message);
    if (FErrorBox) {
        FErrorBox(FTitle, Text);
        return;
    }
    QMessageBox Box(QMessageBox::Critical, FTitle, Text, QMessageBox::Ok);
    // The screens stay on top of everything; the box must not open beneath them.
    Box.setWindowFlag(Qt::WindowStaysOnTopHint);
    Box.exec();
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        if (Event->type() == QEvent::KeyPress && Receiver->isWidgetType()) {
            auto* Widget = static_cast<QWidget*>(Receiver);
            if (auto* Form = qobject_cast<TForm*>(Widget->window())) {
                const auto* KeyEvent = static_cast<QKeyEvent*>(Event);
                Word Key = KeyCodeOf(*KeyEvent);
                Form->PreviewKey(Key, ShiftStateOf(*KeyEvent));
            }
        }
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& E) {
        ShowException(E);
    } catch (...) {
        ShowErrorText(QStringLiteral("Unknown error"));
    }
    return false;
}
