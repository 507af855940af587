#include "tunlaNowPlaying.h"

#include "platform/toolkit/ListBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStringList>
#include <utility>

namespace {

// How long a note stays: long enough to be read from the sofa.
constexpr int NoteMs = 4000;
// The modes are a quieter line than the song and its time.
const QColor ModesColor(255, 255, 255, 170);

// The album screen's bar of the part played, above its time.
constexpr int TrackHeight = 4;

/// "1:23 / 4:05", or "1:23" while the length is unknown.
QString PlayTimeText(int Position, int Duration) {
    QString Time = FormatPlayTime(Position);
    if (Duration > 0)
        Time += QStringLiteral(" / ") + FormatPlayTime(Duration);
    return Time;
}

/// The two differ in their position at most.
bool SameButPosition(const TNowPlaying& A, const TNowPlaying& B) {
    return A.Active == B.Active && A.Paused == B.Paused && A.Duration == B.Duration &&
           A.Artist == B.Artist && A.Title == B.Title && A.Shuffle == B.Shuffle &&
           A.Repeat == B.Repeat && A.Next == B.Next && A.Sleep == B.Sleep;
}

void Unreachable(QWidget* Strip) {
    Strip->setFocusPolicy(Qt::NoFocus);
    Strip->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

QString FormatPlayTime(int Seconds) {
    Seconds = std::max(0, Seconds);
    const int Hours = Seconds / 3600, Minutes = Seconds / 60 % 60, Rest = Seconds % 60;
    const QString Tail = QStringLiteral("%1").arg(Rest, 2, 10, QLatin1Char('0'));
    if (Hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(Hours)
            .arg(Minutes, 2, 10, QLatin1Char('0'))
            .arg(Tail);
    return QStringLiteral("%1:%2").arg(Minutes).arg(Tail);
}

QString PlayModesText(bool Shuffle, TRepeat Repeat) {
    QStringList Modes;
    if (Shuffle)
        Modes << QStringLiteral("Shuffle");
    if (Repeat == TRepeat::Album)
        Modes << QStringLiteral("Repeat album");
    else if (Repeat == TRepeat::One)
        Modes << QStringLiteral("Repeat one");
    return Modes.join(QStringLiteral(" \u00b7 "));
}

TNextLine::TNextLine(QWidget* Parent, int PixelSize) : QWidget(Parent) {
    Unreachable(this);
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(PixelSize);
    setFont(Font);
    hide();
}

void TNextLine::SetText(const QString& Text) {
    if (Text != FText) {
        FText = Text;
        update();
    }
    setVisible(!FText.isEmpty());
}

int TNextLine::TextWidth() const {
    return fontMetrics().horizontalAdvance(FText);
}

void TNextLine::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.setPen(ModesColor);
    Painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(FText, Qt::ElideRight, width()));
}

TSleepMark::TSleepMark(QWidget* Parent) : QWidget(Parent) {
    Unreachable(this);
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(15);
    setFont(Font);
    hide();
}

void TSleepMark::SetMark(const QString& Mark) {
    if (Mark != FMark) {
        FMark = Mark;
        update();
    }
    setVisible(!FMark.isEmpty());
}

QSize TSleepMark::sizeHint() const {
    const QFontMetrics Metrics = fontMetrics();
    return {Metrics.height() + 4 + Metrics.horizontalAdvance(FMark), Metrics.height()};
}

void TSleepMark::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    const int Side = fontMetrics().height() - 4;
    const QRectF Moon(1, (height() - Side) / 2.0, Side, Side);
    // A crescent: the moon less a disc a little to its right.
    QPainterPath Crescent;
    Crescent.addEllipse(Moon);
    QPainterPath Shadow;
    Shadow.addEllipse(Moon.translated(Side * 0.35, -Side * 0.15));
    Painter.fillPath(Crescent.subtracted(Shadow), ModesColor);
    Painter.setPen(ModesColor);
    Painter.drawText(rect().adjusted(Side + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, FMark);
}

TNowPlayingBar::TNowPlayingBar(QWidget* Parent, TKind Kind)
    : QWidget(Parent), FKind(Kind), FSleepMark(new TSleepMark(this)) {
    Unreachable(this);
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(18);
    setFont(Font);
    if (FKind == nbSong)
        FNextLine = new TNextLine(this, 16);
    FNoteTime.setSingleShot(true);
    FNoteTime.setInterval(NoteMs);
    connect(&FNoteTime, &QTimer::timeout, this, [this] {
        FNote.clear();
        setVisible(FNow.Active || !FNow.Sleep.isEmpty());
        PlacePieces();
        update();
    });
    hide();
}

void TNowPlayingBar::ShowNote(const QString& Note, bool Unplayable) {
    FNote = Note;
    FNoteMarked = Unplayable;
    FNoteTime.start();
    show();
    PlacePieces();
    update();
}

int TNowPlayingBar::MarkRoom() const {
    return FNow.Sleep.isEmpty() ? 0 : FSleepMark->sizeHint().width() + 12;
}

void TNowPlayingBar::PlacePieces() {
    FSleepMark->SetMark(FNow.Sleep);
    if (!FNow.Sleep.isEmpty()) {
        const QSize Size = FSleepMark->sizeHint();
        const int Top = FKind == nbTime ? 8 + (height() - 8 - Size.height()) / 2
                                        : (height() - Size.height()) / 2;
        FSleepMark->setGeometry(width() - (FKind == nbTime ? 0 : 10) - Size.width(), Top,
                                Size.width(), Size.height());
    }
    if (!FNextLine)
        return;
    // For its moment a note stands in for the song, and for what follows it.
    FNextLine->SetText(FNow.Active && FNote.isEmpty() ? FNow.Next : QString());
    if (FNextLine->Text().isEmpty())
        return;
    // Before the modes and the time, at their widest for this song; at most half the room.
    const QRect Area = TextArea();
    int Right = Area.right() - TimeWidthBound(FNow.Duration) - 16;
    if (const QString Modes = ModesText(); !Modes.isEmpty())
        Right -= fontMetrics().horizontalAdvance(Modes) + 16;
    const int Width = std::min(FNextLine->TextWidth() + 2, Area.width() / 2);
    FNextLine->setGeometry(Right - Width, 0, Width, height());
}

void TNowPlayingBar::DropUnplayableNote() {
    if (FNote.isEmpty() || !FNoteMarked)
        return;
    FNoteTime.stop();
    FNote.clear();
    setVisible(FNow.Active || !FNow.Sleep.isEmpty());
    PlacePieces();
    update();
}

void TNowPlayingBar::Show(const TNowPlaying& Now, bool Covered) {
    // Told of every change of the player's state, a few dozen while a song starts: repainting
    // (over the screen's picture) for each would hold the cores the song needs.
    const bool Same = SameButPosition(Now, FNow) && Now.Position == FNow.Position;
    const TNowPlaying Was = std::exchange(FNow, Now);
    // The sleep mark stays while set, with a song or without.
    setVisible(Now.Active || !FNote.isEmpty() || !Now.Sleep.isEmpty());
    if (!Same)
        PlacePieces();
    // What was drawn last is known only when no change waited for the screen to be on top.
    if (!Same && (Covered || FStale))
        FStale = true;
    else if (!Same)
        UpdateChanged(Was);
    if (!Covered)
        Refresh();
}

void TNowPlayingBar::UpdateChanged(const TNowPlaying& Was) {
    // Once a second while a song plays: the time is all that changes, and the strip's other
    // lines (and the screen's picture under them) need not be drawn again. The modes beside it
    // move with its width, and so does a song's name cut short to leave it room.
    if (!Was.Active || !SameButPosition(Was, FNow) || !FNote.isEmpty() || FNow.Shuffle ||
        FNow.Repeat != TRepeat::None || !FNow.Next.isEmpty()) {
        update();
        return;
    }
    const QRect Area = TextArea();
    if (FKind == nbTime) {
        QRegion Changed(Area);
        if (FNow.Duration > 0) {
            const int From = PlayedWidth(Was.Position), To = PlayedWidth(FNow.Position);
            Changed += QRect(std::min(From, To), 0, std::abs(To - From) + 1, TrackHeight);
        }
        update(Changed);
        return;
    }
    const int Time = std::max(TimeWidthBound(FNow.Position), TimeWidthBound(Was.Position));
    if (SongWidth() > Area.width() - Time - 16) {
        update();
        return;
    }
    update(QRect(Area.right() - Time, Area.top(), Time + 1, Area.height()));
}

int TNowPlayingBar::TimeWidthBound(int Position) const {
    // The characters' own advances, which the font keeps, and a margin for what kerning and
    // antialiasing add: laying the line out every second costs more than drawing it.
    const QFontMetrics Metrics = fontMetrics();
    int Width = 6;
    for (const QChar Char : PlayTimeText(Position, FNow.Duration))
        Width += Metrics.horizontalAdvance(Char);
    return Width;
}

int TNowPlayingBar::SongWidth() const {
    if (FSongWidthOf != SongText()) {
        FSongWidthOf = SongText();
        FSongWidth = fontMetrics().horizontalAdvance(FSongWidthOf);
    }
    return FSongWidth;
}

int TNowPlayingBar::PlayedWidth(int Position) const {
    return static_cast<int>(static_cast<long long>(width()) *
                            std::clamp(Position, 0, FNow.Duration) / FNow.Duration);
}

QRect TNowPlayingBar::TextArea() const {
    if (FKind == nbTime)
        return rect().adjusted(0, 8, -MarkRoom(), 0);
    const int Side = height() - 16;
    return rect().adjusted(Side + 22, 0, -10 - MarkRoom(), 0);
}

void TNowPlayingBar::Refresh() {
    if (std::exchange(FStale, false))
        update();
}

QString TNowPlayingBar::TimeText() const {
    return PlayTimeText(FNow.Position, FNow.Duration);
}

QString TNowPlayingBar::SongText() const {
    // A video has its name alone.
    if (FNow.Artist.isEmpty())
        return FNow.Title;
    return FNow.Artist + QStringLiteral(" \u2014 ") + FNow.Title;
}

QString TNowPlayingBar::ModesText() const {
    return PlayModesText(FNow.Shuffle, FNow.Repeat);
}

QString TNowPlayingBar::Text() const {
    const QString Modes = ModesText();
    if (FKind == nbTime && FNow.Active) {
        QString Line = TimeText();
        for (const QString& Part : {Modes, FNote})
            if (!Part.isEmpty())
                Line += QStringLiteral("  ") + Part;
        return Line;
    }
    if (!FNote.isEmpty())
        return FNote;
    if (!FNow.Active)
        return {};
    return SongText() + QStringLiteral("  ") +
           (Modes.isEmpty() ? QString() : Modes + QStringLiteral("  ")) + TimeText();
}

void TNowPlayingBar::DrawNote(QPainter& Painter, const QRect& Area) const {
    int Indent = 0;
    if (FNoteMarked) {
        const int Side = fontMetrics().height() - 6;
        const QRect Mark(Area.left(), Area.center().y() - Side / 2, Side, Side);
        DrawUnplayableMark(Painter, Mark, Qt::white);
        Indent = Side + 8;
    }
    Painter.setPen(Qt::white);
    const QRect TextArea = Area.adjusted(Indent, 0, 0, 0);
    Painter.drawText(TextArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(FNote, Qt::ElideRight, TextArea.width()));
}

void TNowPlayingBar::paintEvent(QPaintEvent* Event) {
    // Laying out a line costs more than drawing it: lines the repaint leaves alone are skipped.
    const QRegion& Dirty = Event->region();
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    const QColor Text = Qt::white;
    const QRect Area = rect();
    if (FKind == nbTime) {
        const QRect Line = TextArea();
        if (!FNow.Active) {
            DrawNote(Painter, Line);
            return;
        }
        // A thin bar of the part played, the time under it.
        const QRect Track(0, 0, Area.width(), TrackHeight);
        Painter.fillRect(Track, QColor(255, 255, 255, 60));
        if (FNow.Duration > 0)
            Painter.fillRect(QRect(0, 0, PlayedWidth(FNow.Position), TrackHeight), Text);
        Painter.setPen(Text);
        const QString Time = TimeText();
        if (Dirty.intersects(Line))
            Painter.drawText(Line, Qt::AlignLeft | Qt::AlignVCenter, Time);
        int After = fontMetrics().horizontalAdvance(Time) + 24;
        if (!Dirty.intersects(Line.adjusted(After, 0, 0, 0)))
            return;
        if (const QString Modes = ModesText(); !Modes.isEmpty()) {
            Painter.setPen(ModesColor);
            Painter.drawText(Line.adjusted(After, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             Modes);
            After += fontMetrics().horizontalAdvance(Modes) + 24;
        }
        if (!FNote.isEmpty())
            DrawNote(Painter, Line.adjusted(After, 0, 0, 0));
        return;
    }
    Painter.fillRect(Area, QColor(0, 0, 0, 140));
    if (!FNote.isEmpty()) {
        // For its moment the note stands in for the song.
        DrawNote(Painter, Area.adjusted(10, 0, -10 - MarkRoom(), 0));
        return;
    }
    if (!FNow.Active)
        return; // the sleep mark alone
    const int Side = Area.height() - 16;
    DrawPlayMarker(Painter, QRect(10, 8, Side, Side), FNow.Paused, Text);
    Painter.setPen(Text);
    const QString Time = TimeText();
    const QRect TextArea = this->TextArea();
    Painter.drawText(TextArea, Qt::AlignRight | Qt::AlignVCenter, Time);
    int Room = TextArea.width() - fontMetrics().horizontalAdvance(Time) - 16;
    if (!Dirty.intersects(TextArea.adjusted(0, 0, -(TextArea.width() - Room), 0)))
        return;
    if (const QString Modes = ModesText(); !Modes.isEmpty()) {
        Painter.setPen(ModesColor);
        Painter.drawText(TextArea.adjusted(0, 0, -(TextArea.width() - Room), 0),
                         Qt::AlignRight | Qt::AlignVCenter, Modes);
        Room -= fontMetrics().horizontalAdvance(Modes) + 16;
        Painter.setPen(Text);
    }
    if (FNextLine->isVisible())
        Room = std::min(Room, FNextLine->x() - TextArea.left() - 16);
    Painter.drawText(TextArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(SongText(), Qt::ElideRight, Room));
}

TVolumeOsd::TVolumeOsd(QWidget* Parent) : QWidget(Parent) {
    Unreachable(this);
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(20);
    setFont(Font);
    FHide.setSingleShot(true);
    FHide.setInterval(1500);
    connect(&FHide, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void TVolumeOsd::Show(int Volume, int Max, bool Muted) {
    FMax = std::max(1, Max);
    FVolume = Muted ? 0 : std::clamp(Volume, 0, FMax);
    FText = Muted ? QStringLiteral("Muted") : QStringLiteral("Volume %1").arg(Volume);
    show();
    raise();
    update();
    FHide.start();
}

void TVolumeOsd::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    // Opaque: the screen's picture behind it must not show through the text.
    Painter.fillRect(rect(), ColorToQColor(clBtnFace));
    Painter.setPen(Qt::white);
    Painter.drawText(rect().adjusted(12, 4, -12, -12), Qt::AlignLeft | Qt::AlignVCenter, FText);
    const QRect Track(12, height() - 10, width() - 24, 4);
    const auto At = [&](int Level) { return Track.left() + Track.width() * Level / FMax; };
    Painter.fillRect(Track, QColor(255, 255, 255, 60));
    Painter.fillRect(QRect(Track.topLeft(), QPoint(At(FVolume) - 1, Track.bottom())), Qt::white);
    if (FMax > 100) {
        // The songs' own level; beyond it the player amplifies.
        const int Mark = At(100);
        Painter.fillRect(QRect(Mark - 1, Track.top() - 4, 2, Track.height() + 8),
                         FVolume > 100 ? ColorToQColor(clBtnFace) : QColor(255, 255, 255, 160));
    }
}
