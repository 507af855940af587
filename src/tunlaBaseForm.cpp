#include "tunlaBaseForm.h"

#include "platform/toolkit/Application.h"
#include "platform/toolkit/SystemColors.h"
#include "platform/toolkit/TextFit.h"

#include <QHideEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

namespace {

const char* const ReadingText = "Reading\xE2\x80\xA6";
const char* const NotAnsweringText = "The %1 is not answering.";
const char* const StillWaitingText = "The %1 is not answering. Still waiting\xE2\x80\xA6";

// The sign: dots on a ring, one lit after the other.
constexpr int SignDots = 8;
constexpr int SignStepMs = 110;
// Around the text, inside the backing.
constexpr int NotePadding = 6;

} // namespace

TWaitNote::TWaitNote(QWidget* Parent) : QLabel(Parent), FTurn(new QTimer(this)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Quieter than the list's own white, and on a backing dark enough for 4.5:1 over the
    // brightest part of any screen's picture.
    QPalette Colors = palette();
    Colors.setColor(QPalette::WindowText, QColor(255, 255, 255, 200));
    setPalette(Colors);
    FTurn->setInterval(SignStepMs);
    connect(FTurn, &QTimer::timeout, this, [this] {
        FStep = (FStep + 1) % SignDots;
        update(SignRect());
    });
    hide();
}

QRect TWaitNote::SignRect() const {
    const int Side = fontMetrics().height() - 4;
    return {NotePadding + 2, NotePadding + (fontMetrics().height() - Side) / 2, Side, Side};
}

bool TWaitNote::SignRuns() const {
    return FTurn->isActive();
}

void TWaitNote::ShowText(const QString& Text, QRect Place, TSign Sign) {
    FSign = Sign;
    const int Indent = Sign == TSign::None ? 0 : fontMetrics().height() + NotePadding;
    setContentsMargins(NotePadding + Indent, NotePadding, NotePadding, NotePadding);
    setText(Text);
    // As wide as the text, within Place; as high as its lines.
    const int Room = Place.width();
    const int Width =
        std::min(Room, fontMetrics().horizontalAdvance(Text) + Indent + 3 * NotePadding + 2);
    setGeometry(Place.x(), Place.y(), Width, Place.height());
    setGeometry(Place.x(), Place.y(), Width, std::min(Place.height(), heightForWidth(Width)));
    if (Moving() && isVisible())
        FTurn->start();
    else
        FTurn->stop();
    raise();
    show();
    update();
}

void TWaitNote::showEvent(QShowEvent* Event) {
    QLabel::showEvent(Event);
    if (Moving())
        FTurn->start();
}

void TWaitNote::hideEvent(QHideEvent* Event) {
    FTurn->stop();
    QLabel::hideEvent(Event);
}

void TWaitNote::paintEvent(QPaintEvent* Event) {
    {
        QPainter Painter(this);
        Painter.setRenderHint(QPainter::Antialiasing);
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(QColor(12, 13, 22, 245));
        Painter.drawRoundedRect(QRectF(rect()), 6, 6);
        const QRectF Sign = SignRect();
        const qreal Dot = Sign.width() / 5;
        const QPointF Centre = Sign.center();
        const qreal Radius = Sign.width() / 2 - Dot / 2;
        for (int I = 0; FSign != TSign::None && I < SignDots; ++I) {
            const double Angle = 2 * M_PI * I / SignDots - M_PI / 2;
            // The lit dot and a fading tail behind it; still, all alike.
            const int Behind = (FStep - I + SignDots) % SignDots;
            const int Alpha = Moving() ? std::max(60, 230 - Behind * 45) : 120;
            Painter.setBrush(QColor(255, 255, 255, Alpha));
            Painter.drawEllipse(Centre + QPointF(std::cos(Angle), std::sin(Angle)) * Radius,
                                Dot / 2, Dot / 2);
        }
    }
    QLabel::paintEvent(Event);
}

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
    FVolumeOsd->setGeometry(TVolumeOsd::Left, TVolumeOsd::Top, TVolumeOsd::Width,
                            TVolumeOsd::Height);
    // The left column down to the strip: no screen but the album screen has a control there,
    // and that one gives its note a place of its own.
    FPlayNote = new TPlayNote(this, QRect(16, 16, 224, 520));
    FReadNote = new TWaitNote(this);
    FNotAnswering = new QTimer(this);
    FNotAnswering->setSingleShot(true);
    FNotAnswering->setInterval(NotAnsweringMs);
    connect(FNotAnswering, &QTimer::timeout, this, [this] {
        ShowReadNote(QString::fromUtf8(StillWaitingText).arg(FFolderWord), FReadPlace,
                     TWaitNote::TSign::Moving);
    });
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
                    ShowReadNote(QString::fromStdString(Folder->Error()), Place,
                                 TWaitNote::TSign::None);
                else if (Folder->Unreachable())
                    ShowReadNote(QString::fromUtf8(NotAnsweringText).arg(FFolderWord), Place,
                                 TWaitNote::TSign::Still);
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
    ShowReadNote(QString::fromUtf8(ReadingText), Place, TWaitNote::TSign::Moving);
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

void TfrmBase::ShowReadNote(const QString& Text, QRect Place, TWaitNote::TSign Sign) {
    FReadPlace = Place;
    FReadNote->setFont(font());
    FReadNote->ShowText(
        Text,
        Place.adjusted(12, 8, -12, 0).intersected(QRect(Place.x(), Place.y(), Place.width(), 72)),
        Sign);
}

void TfrmBase::PlaceNotesOnDisplay() {
    FNowPlayingBar->setGeometry(16, height() - 44, std::min(768, width() - 32), 36);
    FVolumeOsd->setGeometry(16, height() - 52 - TVolumeOsd::Height, TVolumeOsd::Width,
                            TVolumeOsd::Height);
}

void TfrmBase::ShowNowPlaying(const TNowPlaying& Now) {
    FNowPlayingBar->Show(Now, IsCovered());
}

void TfrmBase::CameOnTop() {
    FNowPlayingBar->Refresh();
}

void TfrmBase::ShowPlayNote(const QString& Note, bool Unplayable) {
    // Each mode once: where the strip names the modes, it says what the key did in their place.
    if (!Unplayable && IsPlayModeNote(Note) && FNowPlayingBar->isVisibleTo(this))
        FNowPlayingBar->ShowModeNote(Note);
    else
        FPlayNote->Show(Note, Unplayable);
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

void TfrmBase::KeepBelow(QLabel* Upper, QLabel* Lower) {
    Upper->ensurePolished();
    Lower->ensurePolished();
    const QFontMetricsF Up(Upper->font()), Low(Lower->font());
    const QString Tall = QStringLiteral("\u00c5\u00c9bdfhklT"), Deep = QStringLiteral("gjpqy,;");
    // Where the upper line's deepest letters end and the lower line's tallest begin.
    const qreal UpperBottom = Upper->y() + Up.ascent() + Up.tightBoundingRect(Deep).bottom();
    const qreal LowerTop = Lower->y() + Low.ascent() + Low.tightBoundingRect(Tall).top();
    int Needed = static_cast<int>(std::ceil(UpperBottom + 1 - LowerTop));
    // First the room the lower label has beside the lines it holds, then what the upper one's
    // text can rise within its box without cutting off its own accents.
    const int Lines = std::max(1, static_cast<int>(Lower->height() / Low.lineSpacing()));
    const int Spare = static_cast<int>(std::floor(Lower->height() - Lines * Low.lineSpacing()));
    const int Inset = std::clamp(Needed, 0, std::max(0, Spare));
    Needed -= Inset;
    const int Headroom =
        static_cast<int>(std::floor(Up.ascent() + Up.tightBoundingRect(Tall).top()));
    const int Lift = std::clamp(Needed, 0, std::max(0, Headroom));
    Lower->setContentsMargins(0, Inset, 0, 0);
    Upper->setContentsMargins(0, -Lift, 0, 0);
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
    return Text.left(LastStart) + ElideAtWord(Text.mid(LastStart), Metrics, Width);
}
