#include "tunlaBaseForm.h"

#include "platform/toolkit/Application.h"
#include "platform/toolkit/SystemColors.h"

#include <QHideEvent>
#include <QTextLayout>
#include <QTimer>

namespace {

const char* const ReadingText = "Reading\xE2\x80\xA6";
const char* const NotAnsweringText = "The %1 is not answering.";
const char* const StillWaitingText = "The %1 is not answering. Still waiting\xE2\x80\xA6";

} // namespace

TfrmBase::TfrmBase(QWidget* Parent) : TForm(Parent) {
    setupUi(this);
    // Each screen's own layout names it, and uic names a widget only when it has no name yet.
    setObjectName(QString());
    QFont ScreenFont(QStringLiteral("Trebuchet MS"));
    ScreenFont.setPixelSize(20);
    setFont(ScreenFont);
    QPalette Colors = palette();
    Colors.setColor(QPalette::Window, ColorToQColor(clBtnFace));
    Colors.setColor(QPalette::WindowText, ColorToQColor(clWindowText));
    setPalette(Colors);
    setAutoFillBackground(true);
    OnKeyDown = TEvent<Word&, TShiftState>(this, &TfrmBase::FormKeyDown);
    // Below every control of the screens, so that it covers none.
    FNowPlayingBar = new TNowPlayingBar(this, TNowPlayingBar::nbSong);
    FNowPlayingBar->setGeometry(16, 556, 768, 36);
    FVolumeOsd = new TVolumeOsd(this);
    // Left, under the album screen's cover and above the strip: no screen has a control there.
    FVolumeOsd->setGeometry(16, 496, 200, 48);
    FReadNote = new QLabel(this);
    FReadNote->setTextFormat(Qt::PlainText);
    FReadNote->setWordWrap(true);
    FReadNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Quiet: the list's own white, dimmed, in the list's own font.
    QPalette NoteColors = FReadNote->palette();
    NoteColors.setColor(QPalette::WindowText, QColor(255, 255, 255, 150));
    FReadNote->setPalette(NoteColors);
    FReadNote->hide();
    FNotAnswering = new QTimer(this);
    FNotAnswering->setSingleShot(true);
    FNotAnswering->setInterval(NotAnsweringMs);
    connect(FNotAnswering, &QTimer::timeout, this,
            [this] { FReadNote->setText(QString::fromUtf8(StillWaitingText).arg(FFolderWord)); });
}

TfrmBase::~TfrmBase() {
    Background::Cancel(FReadTicket);
}

void TfrmBase::ReadFolder(TDirectoryItem* Folder, QRect Place, std::function<void()> Filled) {
    AbandonRead();
    FReadNote->hide();
    // The job builds the answer only; the tree and the screen are touched where it runs.
    FReadTicket = Background::Run(
        this, [this, Folder, Place, Read = Folder->Reader(), Filled = std::move(Filled)] {
            return Background::TAnswer([this, Folder, Place, Filled, Listing = Read()] {
                FReadTicket = 0;
                FNotAnswering->stop();
                Folder->Take(Listing);
                if (!Folder->Error().empty())
                    ShowReadNote(QString::fromStdString(Folder->Error()), Place);
                else if (Folder->Unreachable())
                    ShowReadNote(QString::fromUtf8(NotAnsweringText).arg(FFolderWord), Place);
                else
                    FReadNote->hide();
                Filled();
                // Unless Filled started a read that waits in its turn.
                if (KeepsKeys() && !Waiting())
                    PassKeptKeys();
            });
        });
    if (Background::Finish(FReadTicket, ReadGraceMs))
        return;
    ShowReadNote(QString::fromUtf8(ReadingText), Place);
    FNotAnswering->start();
    KeepKeys();
}

void TfrmBase::ReadFolder(TMusicFolder* Folder, QRect Place, std::function<void()> Filled) {
    SetFolderWord(QString::fromStdString(Folder->Library().Source().FolderWord()));
    ReadFolder(static_cast<TDirectoryItem*>(Folder), Place, std::move(Filled));
}

void TfrmBase::AbandonRead() {
    if (!Waiting())
        return;
    Background::Cancel(std::exchange(FReadTicket, 0));
    FNotAnswering->stop();
    FReadNote->hide();
    DropKeptKeys();
}

void TfrmBase::hideEvent(QHideEvent* Event) {
    // Left by the program (Back, or unbound), not hidden for a while by the window system.
    if (!Event->spontaneous())
        AbandonRead();
    TForm::hideEvent(Event);
}

void TfrmBase::Covered() {
    AbandonRead();
}

void TfrmBase::ShowReadNote(const QString& Text, QRect Place) {
    FReadNote->setFont(font());
    FReadNote->setGeometry(
        Place.adjusted(12, 8, -12, 0).intersected(QRect(Place.x(), Place.y(), Place.width(), 60)));
    FReadNote->setText(Text);
    FReadNote->raise();
    FReadNote->show();
}

void TfrmBase::PlaceNotesOnDisplay() {
    FNowPlayingBar->setGeometry(16, height() - 44, std::min(768, width() - 32), 36);
    FVolumeOsd->setGeometry(16, height() - 104, 200, 48);
}

void TfrmBase::ShowNowPlaying(const TNowPlaying& Now) {
    FNowPlayingBar->Show(Now, IsCovered());
}

void TfrmBase::CameOnTop() {
    FNowPlayingBar->Refresh();
}

void TfrmBase::ShowPlayNote(const QString& Note, bool Unplayable) {
    FNowPlayingBar->ShowNote(Note, Unplayable);
}

void TfrmBase::ShowVolume(int Volume, int Max, bool Muted) {
    FVolumeOsd->Show(Volume, Max, Muted);
}

void TfrmBase::FormKeyDown(QObject*, Word& Key, TShiftState) {
    // A held Back closes the screens one after another and stops at the main menu: a remote's
    // key held a moment too long must not end the program, only a fresh press does.
    if (Key == VK_ESCAPE && !(KeyRepeated() && Application && Application->MainForm() == this))
        Close();
}

void TfrmBase::SetBackPicture(const QString& Resource) {
    BackImage->LoadFromResource(Resource);
}

void TfrmBase::SetListLook(TListBox* List) {
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(20);
    List->setFont(Font);
    QPalette Colors = List->palette();
    Colors.setColor(QPalette::Text, Qt::white);
    List->setPalette(Colors);
}

QString TfrmBase::FitToLines(QLabel* Label, const QString& Text) {
    Label->ensurePolished();
    const QFontMetrics Metrics(Label->font());
    const int Lines = std::max(1, Label->contentsRect().height() / Metrics.lineSpacing());
    const int Width = Label->contentsRect().width();
    QTextLayout Layout(Text, Label->font());
    QTextOption Wrap;
    Wrap.setWrapMode(QTextOption::WordWrap);
    Layout.setTextOption(Wrap);
    Layout.beginLayout();
    int LastStart = 0;
    for (int Line = 0; Line < Lines; ++Line) {
        QTextLine Next = Layout.createLine();
        if (!Next.isValid()) {
            Layout.endLayout();
            return Text;
        }
        Next.setLineWidth(Width);
        LastStart = Next.textStart();
    }
    const bool More = Layout.createLine().isValid();
    Layout.endLayout();
    if (!More)
        return Text;
    return Text.left(LastStart) + Metrics.elidedText(Text.mid(LastStart), Qt::ElideRight, Width);
}
