#include "platform/toolkit/Application.h"

#include "platform/system/Display.h"
#include "platform/toolkit/Form.h"
#include "platform/toolkit/Keys.h"
#include "platform/toolkit/ScreenFill.h"

#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

TApplication* Application = nullptr;

static void InitResources() {
    Q_INIT_RESOURCE(tunla);
}

namespace {

/// Gives the windows the program's icon once the first screen has been drawn: no screen shows
/// it, and decoding its pictures before would only keep that first frame waiting.
class TLateIcon : public QObject {
public:
    explicit TLateIcon(QApplication* App) : QObject(App) { App->installEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint && Watched->isWidgetType() &&
            static_cast<QWidget*>(Watched)->isWindow()) {
            qApp->removeEventFilter(this);
            // A moment later, so the frame being drawn and the first key after it go first.
            QTimer::singleShot(300, this, &TLateIcon::SetIcon);
        }
        return false;
    }

private:
    void SetIcon() {
        QIcon Icon;
        Icon.addFile(QStringLiteral(":/icons/tunla-64.png"));
        Icon.addFile(QStringLiteral(":/icons/tunla-256.png"));
        QApplication::setWindowIcon(Icon);
        deleteLater();
    }
};

/// Lays the art beside the screens once the first screen has been drawn, a moment later: it is
/// decoded on a worker, and nothing of it may hold up the first frame or the first key.
class TLateBackdropArt : public QObject {
public:
    explicit TLateBackdropArt(QWidget* Screen) : QObject(Screen), FScreen(Screen) {
        Screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            FScreen->removeEventFilter(this);
            QTimer::singleShot(300, this, [this] {
                ShowBackdropArt(FScreen);
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget* FScreen;
};

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
    CloseDisplayProbe();
    // Before any screen exists: a stop that comes while the start-up error box is up must end
    // the program as well.
    WatchStopSignals();
    InitResources();
    // Qt sets the user's locale; numbers must keep the "C" form for the player's sake.
    std::setlocale(LC_NUMERIC, "C");
    setQuitOnLastWindowClosed(false);
    new TLateIcon(this);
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
    return Name.left(1) + Name.mid(1).toLower();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> Form) {
    TForm* Created = FForms.Add(std::move(Form));
    if (!FMainForm)
        FMainForm = Created;
    Created->DoCreate();
}

namespace {

int StopSignalPipe[2] = {-1, -1};
bool StopRequested = false;

extern "C" void OnStopSignal(int Signal) {
    // Only what is safe in a signal handler: the loop learns of it through the pipe.
    const char Byte = static_cast<char>(Signal);
    [[maybe_unused]] auto Written = ::write(StopSignalPipe[1], &Byte, 1);
}

} // namespace

void TApplication::WatchStopSignals() {
    // Warnings on standard error must not kill the program once its reader has gone; a write
    // there then fails quietly.
    ::signal(SIGPIPE, SIG_IGN);
    if (StopSignalPipe[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, StopSignalPipe) != 0)
        return;
    auto* Notifier = new QSocketNotifier(StopSignalPipe[0], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this] {
        char Byte = 0;
        int Signal = 0;
        while (::read(StopSignalPipe[0], &Byte, 1) > 0)
            Signal = Byte;
        // A second stop while the first has not ended the program yet (a test run that goes
        // on, something that hangs) gets the signal's own default: the program dies.
        if (std::exchange(StopRequested, true) && Signal > 0) {
            ::signal(Signal, SIG_DFL);
            ::raise(Signal);
        }
        // A service manager's stop ends the program as Escape on the main menu does; exit ends
        // a nested loop (an error box) as well as the main one.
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
    if (FMainForm && !FTerminated) {
        if (FillScreenActive()) {
            ShowBackdrop();
            new TLateBackdropArt(FMainForm);
        }
        Guard([this] { FMainForm->Show(); });
        exec();
        HideBackdrop();
    }
    DestroyForms();
    if (FStuckThreads) {
        std::fflush(nullptr);
        ::_exit(0);
    }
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
    // A box's own loop dispatches whatever comes meanwhile (bus calls, the player's events); an
    // error raised there opening a box inside the box would nest without end.
    if (FErrorBoxOpen) {
        FoldIntoOpenBox(Text);
        return;
    }
    FErrorBoxOpen = true;
    FErrorLines = QStringList{Text};
    FErrorsNotListed = 0;
    const auto Closed = qScopeGuard([this] {
        FErrorBoxOpen = false;
        FOpenBox = nullptr;
        FErrorLines.clear();
        FErrorsNotListed = 0;
    });
    if (FErrorBox) {
        FErrorBox(FTitle, Text);
        return;
    }
    QMessageBox Box(QMessageBox::Critical, FTitle, Text, QMessageBox::Ok);
    // The screens stay on top of everything; the box must not open beneath them.
    Box.setWindowFlag(Qt::WindowStaysOnTopHint);
    FOpenBox = &Box;
    Box.exec();
}

namespace {

// Enough to tell what went wrong; a flood of errors must not grow the box without bound.
constexpr int ListedErrors = 5;

} // namespace

void TApplication::FoldIntoOpenBox(const QString& Text) {
    if (FErrorLines.contains(Text))
        return;
    if (FErrorLines.size() < ListedErrors)
        FErrorLines << Text;
    else
        ++FErrorsNotListed;
    if (FOpenBox)
        FOpenBox->setText(OpenErrorText());
}

QString TApplication::OpenErrorText() const {
    if (!FErrorBoxOpen)
        return {};
    QString Text = FErrorLines.join(QLatin1Char('\n'));
    if (FErrorsNotListed > 0)
        Text += QStringLiteral("\n(%1 more)").arg(FErrorsNotListed);
    return Text;
}

namespace {

TKeyRepeat KeyRepeats;

// Every key passes here once: the play keys go to the player, whatever has the focus. Any other
// key for a screen goes to the screen on top of the stack, whichever window the windowing system
// gave it to: the window manager's focus lags behind a screen just shown or hidden, and without
// a window manager a screen's window is focused only once it is mapped. Other windows (the error
// box) keep their own keys.
bool RouteKey(TApplication* App, QWidget* Receiver, QKeyEvent* Event) {
    auto* Form = qobject_cast<TForm*>(Receiver->window());
    if (!Form)
        return App->QApplication::notify(Receiver, Event);
    const auto& Stack = TForm::ShowingStack();
    if (!Stack.empty() && Stack.back() != Form) {
        Form = Stack.back();
        Receiver = Form->focusWidget() ? Form->focusWidget() : Form;
    }
    // A screen waiting for its list keeps the keys for it; Back still leaves at once.
    if (Event->type() == QEvent::KeyPress && Form->KeepsKeys() && KeyCodeOf(*Event) != VK_ESCAPE) {
        Form->KeepKey(*Event);
        return true;
    }
    if (Event->type() == QEvent::KeyRelease)
        KeyRepeats.Repeated(*Event);
    if (Event->type() == QEvent::KeyPress) {
        // The control that had the focus gets the key even when the preview closed its screen.
        const QPointer<QWidget> Target = Receiver;
        Word Key = KeyCodeOf(*Event);
        Form->PreviewKey(Key, ShiftStateOf(*Event), KeyRepeats.Repeated(*Event));
        if (!Target)
            return true;
    }
    return App->QApplication::notify(Receiver, Event);
}

bool NotifyKey(TApplication* App, QWidget* Receiver, QKeyEvent* Event) {
    if (Event->type() == QEvent::KeyPress && App->KeyFilter() && App->KeyFilter()(*Event))
        return true;
    if (const TMediaKey Media = MediaKeyOf(*Event); Media != TMediaKey::None) {
        // Handled once, for the whole program: no screen or control sees it.
        if (Event->type() == QEvent::KeyPress && App->OnMediaKey)
            App->OnMediaKey(App, Media);
        return true;
    }
    return RouteKey(App, Receiver, Event);
}

} // namespace

void TApplication::DeliverKey(QKeyEvent& Event) {
    const auto& Stack = TForm::ShowingStack();
    if (Stack.empty())
        return;
    TForm* Top = Stack.back();
    Guard([&] { RouteKey(this, Top->focusWidget() ? Top->focusWidget() : Top, &Event); });
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        // A key reaches a widget here once, after its window has forwarded it.
        if ((Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) &&
            Receiver->isWidgetType())
            return NotifyKey(this, static_cast<QWidget*>(Receiver), static_cast<QKeyEvent*>(Event));
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& E) {
        ShowException(E);
    } catch (...) {
        ShowErrorText(QStringLiteral("Unknown error"));
    }
    return false;
}
