#pragma once

#include "platform/base/NotifyEvent.h"
#include "platform/base/ObjectList.h"
#include "platform/toolkit/Keys.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class QKeyEvent;
class QMessageBox;
class TForm;

/// The application object: its title, the screens it owns (destroyed in the reverse order of
/// their creation), the message loop, and the standard error box that every exception leaving
/// an event handler ends in.
class TApplication : public QApplication {
    Q_OBJECT
public:
    /// From here on SIGTERM, SIGINT and SIGHUP call Terminate, even while an error box is up
    /// (a second one while the program has not ended yet kills it), and SIGPIPE is ignored.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    /// The executable's name without its folder, cut at its first full stop, every letter after
    /// the first lower-cased: "tunla" gives "tunla", "TUNLA.X" gives "Tunla".
    static QString TitleFromExecutable(const QString& Path);
    const QString& Title() const { return FTitle; }

    /// Creates a screen hidden, sets Reference to it, then runs its creation handler. The first
    /// screen created is the main window.
    template <class T> void CreateForm(T*& Reference) {
        auto Form = std::make_unique<T>();
        Reference = Form.get();
        AdoptForm(std::move(Form));
    }
    TForm* MainForm() const { return FMainForm; }

    /// Shows the main window and runs the message loop until Terminate, or until the system asks
    /// the program to stop (SIGTERM, SIGINT, SIGHUP); then destroys the screens. When a thread
    /// was left stuck meanwhile, the process then ends at once, with status 0.
    void Run();
    void Terminate();
    /// Something that ends with the screens left a thread behind that may never return (held
    /// by a file server that does not answer): nothing after the screens may wait for it, nor
    /// tear down what it uses.
    void LeaveStuckThreads() { FStuckThreads = true; }
    bool Terminated() const { return FTerminated; }
    /// Forgets an earlier Terminate, for tests that share the one application object.
    void ResetTerminated() { FTerminated = false; }
    /// Hides (raising the hide handler), runs the destroy handler of, and frees every screen,
    /// the last created first.
    void DestroyForms();

    /// The text the error box shows: the message with a full stop added only when its last
    /// character sorts above the full stop.
    static QString ErrorBoxText(const QString& Message);
    /// Shows the error box, or, while one is up, folds the message into it: boxes never nest.
    void ShowException(const std::exception& E);
    void ShowErrorText(const QString& Message);
    /// What the error box that is up says, with the messages folded into it; empty when none is.
    QString OpenErrorText() const;
    using TErrorBox = std::function<void(const QString& Title, const QString& Text)>;
    /// Replaces the message box, for tests; an empty one restores it.
    void SetErrorBox(TErrorBox Box) { FErrorBox = std::move(Box); }

    /// Runs Code; an exception that leaves it goes to the standard error box.
    template <class F> void Guard(F&& Code) noexcept {
        try {
            Code();
        } catch (const std::exception& E) {
            ShowException(E);
        } catch (...) {
            ShowErrorText(QStringLiteral("Unknown error"));
        }
    }

    bool notify(QObject* Receiver, QEvent* Event) override;
    /// Gives a key press to the screen on top as one that comes now would go, past the key
    /// filter and the play keys: a key a screen kept while it waited.
    void DeliverKey(QKeyEvent& Event);

    /// Gets every play key pressed on any screen; the key then goes nowhere else.
    TEvent<TMediaKey> OnMediaKey;

    /// Sees every key press before anything else, play keys among them; true keeps the key
    /// from going any further. Empty for none.
    using TKeyFilter = std::function<bool(const QKeyEvent& Event)>;
    void SetKeyFilter(TKeyFilter Filter) { FKeyFilter = std::move(Filter); }
    const TKeyFilter& KeyFilter() const { return FKeyFilter; }

private:
    void WatchStopSignals();
    void AdoptForm(std::unique_ptr<TForm> Form);
    void FoldIntoOpenBox(const QString& Text);

    QString FTitle;
    TObjectList<TForm> FForms;
    TForm* FMainForm = nullptr;
    TErrorBox FErrorBox;
    TKeyFilter FKeyFilter;
    // The box that is up: its messages, the first first, and how many more it does not list.
    bool FErrorBoxOpen = false;
    QStringList FErrorLines;
    int FErrorsNotListed = 0;
    QMessageBox* FOpenBox = nullptr; // the box of the outermost ShowErrorText, while it is up
    bool FTerminated = false;
    bool FStuckThreads = false;
};

/// The one application object of the process.
extern TApplication* Application;
