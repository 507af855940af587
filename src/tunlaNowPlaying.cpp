#include "tunlaNowPlaying.h"

#include "platform/toolkit/ListBox.h"

#include <QPaintEvent>
#include <QPainter>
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
           A.Repeat == B.Repeat;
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

TNowPlayingBar::TNowPlayingBar(QWidget* Parent, TKind Kind) : QWidget(Parent), FKind(Kind) {
    Unreachable(this);
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(18);
    setFont(Font);
    FNoteTime.setSingleShot(true);
    FNoteTime.setInterval(NoteMs);
    connect(&FNoteTime, &QTimer::timeout, this, [this] {
        FNote.clear();
        setVisible(FNow.Active);
        update();
    });
    hide();
}

void TNowPlayingBar::ShowNote(const QString& Note, bool Unplayable) {
    FNote = Note;
    FNoteMarked = Unplayable;
    FNoteTime.start();
    show();
    update();
}

void TNowPlayingBar::Show(const TNowPlaying& Now, bool Covered) {
    // Told of every change of the player's state, a few dozen while a song starts: repainting
    // (over the screen's picture) for each would hold the cores the song needs.
    const bool Same = SameButPosition(Now, FNow) && Now.Position == FNow.Position;
    const TNowPlaying Was = std::exchange(FNow, Now);
    setVisible(Now.Active || !FNote.isEmpty());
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
        FNow.Repeat != TRepeat::None) {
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
        return rect().adjusted(0, 8, 0, 0);
    const int Side = height() - 16;
    return rect().adjusted(Side + 22, 0, -10, 0);
}

void TNowPlayingBar::Refresh() {
    if (std::exchange(FStale, false))
        update();
}

QString TNowPlayingBar::TimeText() const {
    return PlayTimeText(FNow.Position, FNow.Duration);
}

QString TNowPlayingBar::SongText() const {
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
        const QRect Line = Area.adjusted(0, 8, 0, 0);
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
        DrawNote(Painter, Area.adjusted(10, 0, -10, 0));
        return;
    }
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
    FVolume = std::clamp(Volume, 0, FMax);
    FMuted = Muted;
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
    const QColor Lit = Qt::white;
    // Muted, what the level comes back to stays in view, quieter.
    const QColor Level = FMuted ? QColor(255, 255, 255, 110) : Lit;
    const QRect Track(12, height() - 18, width() - 24, 10);
    const QRect Words(12, 0, width() - 24, Track.top() - 2);
    Painter.setPen(Lit);
    Painter.drawText(Words, Qt::AlignLeft | Qt::AlignVCenter,
                     FMuted ? QStringLiteral("Muted") : QStringLiteral("Volume"));
    QFont Large = font();
    Large.setPixelSize(font().pixelSize() * 3 / 2);
    Large.setBold(true);
    Painter.setFont(Large);
    Painter.setPen(Level);
    const QString Number = QString::number(FVolume);
    Painter.drawText(Words, Qt::AlignRight | Qt::AlignVCenter, Number);
    if (FMuted) {
        // Struck through: this level is not heard now.
        const QFontMetrics Metrics(Large);
        const int NumberWidth = Metrics.horizontalAdvance(Number);
        const int Y = Words.center().y() + 1;
        Painter.fillRect(QRect(Words.right() - NumberWidth - 3, Y - 1, NumberWidth + 6, 3), Lit);
    }
    const auto At = [&](int Value) { return Track.left() + Track.width() * Value / FMax; };
    Painter.fillRect(Track, QColor(255, 255, 255, 50));
    Painter.fillRect(QRect(Track.topLeft(), QPoint(At(FVolume) - 1, Track.bottom())), Level);
    if (FMax > 100) {
        // The songs' own level; beyond it the player amplifies.
        const int Mark = At(100);
        Painter.fillRect(QRect(Mark - 1, Track.top() - 4, 3, Track.height() + 8),
                         FVolume > 100 ? ColorToQColor(clBtnFace) : QColor(255, 255, 255, 160));
    }
}
