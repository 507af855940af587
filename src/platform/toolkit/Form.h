#pragma once

#include "platform/base/NotifyEvent.h"
#include "platform/toolkit/Keys.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QKeyEvent;

/// A control's own Visible flag: on unless it was hidden, whether or not its screen shows.
bool VisibleFlag(const QWidget* Control);

/// A screen: a frameless, stay-on-top top-level window. Screens on view form a stack that this
/// layer keeps itself, since hiding a window activates nothing without a window manager.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* Parent = nullptr);
    ~TForm() override;

    /// Centres the screen at its first showing, shows it, raises it, activates it and gives the
    /// focus to its active control. On a screen already showing it only raises and activates.
    void Show();
    /// A screen that covers the whole primary monitor rather than the screens' 800 x 600 (a
    /// picture or a video shown full screen): each showing takes the monitor's size.
    void SetCoversDisplay();
    bool CoversDisplay() const { return FCoversDisplay; }
    /// The main window ends the program; any other screen is hidden.
    void Close();
    /// Hides the screen, raises OnHide, then activates the highest screen still showing.
    void Hide();

    /// Where a window of Window's size goes on a desktop (the bounding rectangle of all
    /// monitors) whose primary monitor starts at PrimaryOrigin: centred, clamped at 0.
    static QPoint DesktopCenteredPosition(const QRect& Desktop, QSize Window, QPoint PrimaryOrigin);

    /// The screens showing, lowest first.
    static const std::vector<TForm*>& ShowingStack();

    /// A screen wholly under another keeps its window buffer up to this size, so that it shows
    /// again at once; a larger one (a 4K television filled: some 25 MB) goes while it is
    /// covered, and the screen is drawn anew when it is on top again.
    static constexpr qsizetype KeptBufferBytes = qsizetype(16) << 20;
    /// Another limit, for tests; KeptBufferBytes restores it.
    static void SetKeptBufferBytes(qsizetype Bytes);
    /// The memory of the screen's window buffer now, 0 when it has none.
    qsizetype BufferBytes() const;

    // Components register with their owner in creation order; arrow-key navigation walks them.
    void InsertComponent(QObject* Component);
    void RemoveComponent(QObject* Component);
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    QObject* Components(int Index) const { return FComponents[static_cast<size_t>(Index)]; }

    /// The control that gets the focus when the screen becomes active; follows the focus.
    QWidget* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(QWidget* Control) { FActiveControl = Control; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnHide;
    TEvent<Word&, TShiftState> OnKeyDown;

    /// Run by the application at creation and at exit; errors go to the standard error box.
    void DoCreate();
    void DoDestroy();
    /// Key preview: the screen sees every key press before its focused control. Repeated: the
    /// press is a repeat of a key held down.
    void PreviewKey(Word& Key, TShiftState Shift, bool Repeated = false);
    /// While the screen previews a key: whether it is a repeat of a key held down.
    bool KeyRepeated() const { return FKeyRepeated; }

    /// While on, the key presses the screen gets, Escape aside, are kept in order instead of
    /// handled; hiding the screen drops them.
    void KeepKeys() { FKeepingKeys = true; }
    bool KeepsKeys() const { return FKeepingKeys; }
    void KeepKey(const QKeyEvent& Event);
    void DropKeptKeys();
    /// Stops keeping keys and hands the kept ones, in order, to the screen on top, as if they
    /// came now.
    void PassKeptKeys();

protected:
    void closeEvent(QCloseEvent* Event) override;
    /// Another screen has been shown over this one.
    virtual void Covered() {}
    /// The screen has come to the top of the stack (shown, or the one above it hidden).
    virtual void CameOnTop() {}
    /// Whether a screen of the stack lies over this one.
    bool IsCovered() const;

private:
    void HideWindow();
    void LetBufferGoUnder(const TForm* Above);
    void PrepareFirstFrame();
    void FocusActiveControl();
    static void Activate(TForm* Form);

    bool FCentred = false;
    bool FCoversDisplay = false;
    bool FKeyRepeated = false;
    bool FKeepingKeys = false;
    bool FBufferLet = false;
    std::vector<std::unique_ptr<QKeyEvent>> FKeptKeys;
    std::vector<QObject*> FComponents;
    QPointer<QWidget> FActiveControl;

    friend class TApplication;
};
