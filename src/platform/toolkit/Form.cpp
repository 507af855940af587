#include "platform/toolkit/Form.h"

#include "platform/toolkit/Application.h"
#include "platform/toolkit/Image.h"
#include "platform/toolkit/ScreenFill.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {

std::vector<TForm*> Stack;
qsizetype KeptBuffer = TForm::KeptBufferBytes;

void RemoveFromStack(TForm* Form) {
    std::erase(Stack, Form);
}

QRect VirtualDesktop() {
    QRect Desktop;
    for (const QScreen* Screen : QGuiApplication::screens())
        Desktop = Desktop.united(Screen->geometry());
    return Desktop;
}

} // namespace

bool VisibleFlag(const QWidget* Control) {
    return !(Control->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
             Control->testAttribute(Qt::WA_WState_Hidden));
}

TForm::TForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(800, 600);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        if (Now && Now != this && Now->window() == this)
            FActiveControl = Now;
    });
}

TForm::~TForm() {
    RemoveFromStack(this);
    // Children go while the screen is still whole, so each can leave its component list.
    while (!children().isEmpty())
        delete children().last();
}

QPoint TForm::DesktopCenteredPosition(const QRect& Desktop, QSize Window, QPoint PrimaryOrigin) {
    const int Left = std::max(0, (Desktop.width() - Window.width()) / 2);
    const int Top = std::max(0, (Desktop.height() - Window.height()) / 2);
    return PrimaryOrigin + QPoint(Left, Top);
}

const std::vector<TForm*>& TForm::ShowingStack() {
    return Stack;
}

void TForm::SetCoversDisplay() {
    FCoversDisplay = true;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TForm::Show() {
    if (FCoversDisplay) {
        if (const QScreen* Primary = QGuiApplication::primaryScreen())
            setGeometry(Primary->geometry());
    } else if (!FCentred) {
        const QScreen* Primary = QGuiApplication::primaryScreen();
        const QPoint Origin = Primary ? Primary->geometry().topLeft() : QPoint();
        // Scaled to fill the primary monitor, the screens are centred on it alone.
        const QRect Desktop =
            FillScreenActive() && Primary ? Primary->geometry() : VirtualDesktop();
        move(DesktopCenteredPosition(Desktop, size(), Origin));
        FCentred = true;
    }
    TForm* Main = Application ? Application->MainForm() : nullptr;
    if (Main && Main != this && !windowHandle()) {
        // Owned by the main window, so only the main screen has a task-bar entry.
        setWindowFlag(Qt::Tool);
        create();
        // The window made here would be given the program's icon only after it is mapped, a
        // moment late for a task switcher that looks at it as it appears.
        windowHandle()->setIcon(windowIcon());
        if (Main->windowHandle())
            windowHandle()->setTransientParent(Main->windowHandle());
    }
    // Scaled, the toolkit hands out no image before the first paint, so that only makes the
    // window and its buffer earlier, which at 4K cost the first frame some 4 ms.
    if (Main == this && !windowHandle() && !FillScreenActive())
        PrepareFirstFrame();
    if (!Stack.empty() && Stack.back() != this) {
        Stack.back()->Covered();
        Stack.back()->LetBufferGoUnder(this);
    }
    RemoveFromStack(this);
    Stack.push_back(this);
    show();
    Activate(this);
}

void TForm::PrepareFirstFrame() {
    // The window's first frame is drawn into a new image shared with the X server, whose pages
    // are faulted in as it is first filled. Filled here, before the window is mapped and takes
    // the focus, a key typed at that focus waits for less.
    create();
    if (QBackingStore* Store = backingStore()) {
        Store->resize(size());
        if (auto* Image = dynamic_cast<QImage*>(Store->paintDevice()))
            Image->fill(Qt::black);
    }
}

void TForm::Activate(TForm* Form) {
    // A background let go while the screen lay beneath another is drawn again now; a window
    // buffer let go is made again, and the whole screen drawn into it.
    if (std::exchange(Form->FBufferLet, false))
        Form->setUpdatesEnabled(true);
    for (TImage* Image : Form->findChildren<TImage*>())
        if (Image->Evicted())
            Image->update();
    Form->raise();
    Form->activateWindow();
    Form->FocusActiveControl();
    Form->CameOnTop();
}

void TForm::SetKeptBufferBytes(qsizetype Bytes) {
    KeptBuffer = Bytes;
}

qsizetype TForm::BufferBytes() const {
    const QBackingStore* Store = backingStore();
    if (!Store)
        return 0;
    const qreal Ratio = devicePixelRatioF();
    const QSize Size = Store->size();
    return qsizetype(qRound(Size.width() * Ratio)) * qRound(Size.height() * Ratio) * 4;
}

void TForm::LetBufferGoUnder(const TForm* Above) {
    QBackingStore* Store = backingStore();
    if (!Store || FBufferLet || !Above->geometry().contains(geometry()) ||
        BufferBytes() <= KeptBuffer)
        return;
    // The toolkit makes the buffer again at the window's size, and repaints all of it, at the
    // first update after this: none comes while the screen is covered (the focus it loses would
    // be one), the screen is painted once it is on top again.
    Store->resize(QSize(1, 1));
    setUpdatesEnabled(false);
    FBufferLet = true;
}

bool TForm::IsCovered() const {
    const auto It = std::find(Stack.begin(), Stack.end(), this);
    return It != Stack.end() && It + 1 != Stack.end();
}

void TForm::FocusActiveControl() {
    QWidget* Target = FActiveControl;
    if (!Target || !Target->isVisible() || !Target->isEnabled()) {
        Target = nullptr;
        for (QWidget* W = nextInFocusChain(); W && W != this; W = W->nextInFocusChain())
            if (W->window() == this && W->isVisible() && W->isEnabled() &&
                (W->focusPolicy() & Qt::TabFocus)) {
                Target = W;
                break;
            }
    }
    if (Target)
        Target->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::Close() {
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

void TForm::Hide() {
    HideWindow();
    for (auto It = Stack.rbegin(); It != Stack.rend(); ++It)
        if ((*It)->isVisible()) {
            Activate(*It);
            break;
        }
}

void TForm::HideWindow() {
    DropKeptKeys();
    RemoveFromStack(this);
    hide();
    // Hidden, a screen is drawn anew when next shown: a large buffer need not wait for that.
    if (QBackingStore* Store = backingStore(); Store && BufferBytes() > KeptBuffer)
        Store->resize(QSize(1, 1));
    if (OnHide && Application)
        Application->Guard([this] { OnHide(this); });
}

void TForm::KeepKey(const QKeyEvent& Event) {
    FKeptKeys.emplace_back(static_cast<QKeyEvent*>(Event.clone()));
}

void TForm::DropKeptKeys() {
    FKeepingKeys = false;
    FKeptKeys.clear();
}

void TForm::PassKeptKeys() {
    FKeepingKeys = false;
    // A key handed over may open a screen that keeps the keys after it in its turn.
    for (auto& Key : std::exchange(FKeptKeys, {}))
        if (Application)
            Application->DeliverKey(*Key);
}

void TForm::InsertComponent(QObject* Component) {
    FComponents.push_back(Component);
}

void TForm::RemoveComponent(QObject* Component) {
    std::erase(FComponents, Component);
}

void TForm::DoCreate() {
    if (OnCreate && Application)
        Application->Guard([this] { OnCreate(this); });
}

void TForm::DoDestroy() {
    if (OnDestroy && Application)
        Application->Guard([this] { OnDestroy(this); });
}

void TForm::PreviewKey(Word& Key, TShiftState Shift, bool Repeated) {
    const bool Outer = std::exchange(FKeyRepeated, Repeated);
    if (OnKeyDown && Application)
        Application->Guard([&] { OnKeyDown(this, Key, Shift); });
    FKeyRepeated = Outer;
}

void TForm::closeEvent(QCloseEvent* Event) {
    // A close request from the system acts as Escape does.
    Event->ignore();
    Close();
}
