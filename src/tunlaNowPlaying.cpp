#include "tunlaNowPlaying.h"

#include "platform/toolkit/ListBox.h"
#include "platform/toolkit/TextFit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStringList>
#include <utility>

namespace {

// How long a note stays: long enough to be read from the sofa.
constexpr int NoteMs = 4000;
// The modes are a quieter line than the song and its time; what a key just did is not.
const QColor ModesColor(255, 255, 255, 170);
// The artist after the title, a little quieter than it.
const QColor ArtistColor(255, 255, 255, 215);
// The notes' and the waiting line's backing: dark enough for 4.5:1 over any screen's picture.
const QColor NoteBacking(12, 13, 22, 245);

// The album screen's bar of the part played, above its time.
constexpr int TrackHeight = 6;

const QString Dash = QStringLiteral(" \u2014 ");

/// "1:23 / 4:05", or "1:23" while the length is unknown.
QString PlayTimeText(int Position, int Duration) {
    QString Time = FormatPlayTime(Position);
    if (Duration > 0)
        Time += QStringLiteral(" / ") + FormatPlayTime(Duration);
    return Time;
}

/// The two differ in their position at most.
bool SameButPosition(const TNowPlaying& A, const TNowPlaying& B) {
    return A.Active == B.Active && A.Paused == B.Paused && A.Resumable == B.Resumable &&
           A.Duration == B.Duration && A.Artist == B.Artist && A.Title == B.Title &&
           A.Shuffle == B.Shuffle && A.Repeat == B.Repeat && A.Next == B.Next && A.Sleep == B.Sleep;
}

void Unreachable(QWidget* Strip) {
    Strip->setFocusPolicy(Qt::NoFocus);
    Strip->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont ScreenFont(int Pixels) {
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(Pixels);
    return Font;
}

// What Play does with a song that waits from the last time the program ran.
const QString ContinueHint = QStringLiteral("\u25b6 to continue");

} // namespace

QString FormatPlayTime(int Seconds) {
    // Built by hand: the strips format the time a few times a second.
    Seconds = std::max(0, Seconds);
    const int Hours = Seconds / 3600, Minutes = Seconds / 60 % 60, Rest = Seconds % 60;
    const auto TwoDigits = [](QString& Text, int Value) {
        Text += QLatin1Char(':');
        Text += QLatin1Char(static_cast<char>('0' + Value / 10));
        Text += QLatin1Char(static_cast<char>('0' + Value % 10));
    };
    QString Text = QString::number(Hours > 0 ? Hours : Minutes);
    if (Hours > 0)
        TwoDigits(Text, Minutes);
    TwoDigits(Text, Rest);
    return Text;
}

namespace {

const QString RepeatAlbumName = QStringLiteral("Repeat album");
const QString RepeatOneName = QStringLiteral("Repeat one");

} // namespace

QString PlayModesText(bool Shuffle, TRepeat Repeat) {
    QStringList Modes;
    if (Shuffle)
        Modes << QStringLiteral("Shuffle");
    if (Repeat == TRepeat::Album)
        Modes << RepeatAlbumName;
    else if (Repeat == TRepeat::One)
        Modes << RepeatOneName;
    return Modes.join(QStringLiteral(" \u00b7 "));
}

QString PlayModeNote(bool Shuffle, TRepeat Repeat, bool ShuffleChanged) {
    if (ShuffleChanged)
        return Shuffle ? QStringLiteral("Shuffle on") : QStringLiteral("Shuffle off");
    switch (Repeat) {
    case TRepeat::Album:
        return RepeatAlbumName;
    case TRepeat::One:
        return RepeatOneName;
    case TRepeat::None:
        break;
    }
    return QStringLiteral("Repeat off");
}

bool IsPlayModeNote(const QString& Note) {
    for (const bool Shuffle : {false, true})
        for (const TRepeat Repeat : {TRepeat::None, TRepeat::Album, TRepeat::One})
            for (const bool ShuffleChanged : {false, true})
                if (Note == PlayModeNote(Shuffle, Repeat, ShuffleChanged))
                    return true;
    return false;
}

// -- What follows, the sleep mark -------------------------------------------------------------

TNextLine::TNextLine(QWidget* Parent, int PixelSize) : QWidget(Parent) {
    Unreachable(this);
    setFont(ScreenFont(PixelSize));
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
                     ElideAtWord(FText, fontMetrics(), width()));
}

TSleepMark::TSleepMark(QWidget* Parent) : QWidget(Parent) {
    Unreachable(this);
    setFont(ScreenFont(15));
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
    // Asked once a second, as the strips place it; laying the mark out costs more than drawing it.
    if (FHintOf != FMark || FHintFont != font() || !FHint.isValid()) {
        const QFontMetrics Metrics = fontMetrics();
        FHint = {Metrics.height() + 4 + Metrics.horizontalAdvance(FMark), Metrics.height()};
        FHintOf = FMark;
        FHintFont = font();
    }
    return FHint;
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

// -- The strip and the time ------------------------------------------------------------------

TNowPlayingBar::TNowPlayingBar(QWidget* Parent, TKind Kind)
    : QWidget(Parent), FKind(Kind), FSleepMark(new TSleepMark(this)) {
    Unreachable(this);
    setFont(ScreenFont(18));
    if (FKind == nbSong)
        FNextLine = new TNextLine(this, 16);
    FNoteTime.setSingleShot(true);
    FNoteTime.setInterval(NoteMs);
    connect(&FNoteTime, &QTimer::timeout, this, [this] {
        FModeNote.clear();
        PlacePieces();
        update();
    });
    hide();
}

void TNowPlayingBar::ShowModeNote(const QString& Note) {
    FModeNote = Note;
    FNoteTime.start();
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
        const QRect Line = TextArea();
        FSleepMark->setGeometry(width() - (FKind == nbTime ? 0 : 10) - Size.width(),
                                Line.top() + (Line.height() - Size.height()) / 2, Size.width(),
                                Size.height());
    }
    if (!FNextLine)
        return;
    FNextLine->SetText(FNow.Active ? FNow.Next : QString());
    if (FNextLine->Text().isEmpty())
        return;
    // Before the modes and the time, at their widest for this song, in the artist's place: the
    // title keeps its share of the strip.
    const QRect Area = TextArea();
    int Right = Area.right() - TimeWidthBound(FNow.Duration) - 16;
    if (const QString Modes = ModesText(); !Modes.isEmpty())
        Right -= fontMetrics().horizontalAdvance(Modes) + 16;
    const int TitleLeast = std::min(fontMetrics().horizontalAdvance(FNow.Title),
                                    static_cast<int>(width() * TitleShare));
    const int Width =
        std::max(std::min(FNextLine->TextWidth() + 2, Right - Area.left() - TitleLeast - 16),
                 std::min(FNextLine->TextWidth() + 2, Area.width() / 3));
    FNextLine->setGeometry(Right - Width, 0, Width, height());
}

void TNowPlayingBar::Show(const TNowPlaying& Now, bool Covered) {
    // Told of every change of the player's state, a few dozen while a song starts: repainting
    // (over the screen's picture) for each would hold the cores the song needs.
    const bool Same = SameButPosition(Now, FNow) && Now.Position == FNow.Position;
    const TNowPlaying Was = std::exchange(FNow, Now);
    // The sleep mark stays while set, with a song or without.
    setVisible(Now.Active || !Now.Sleep.isEmpty());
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
    if (!Was.Active || !SameButPosition(Was, FNow) || !ModesText().isEmpty() ||
        !FNow.Next.isEmpty()) {
        update();
        return;
    }
    const QRect Area = TextArea();
    if (FKind == nbTime) {
        QRegion Changed(Area);
        if (FNow.Duration > 0) {
            const int From = PlayedWidth(Was.Position), To = PlayedWidth(FNow.Position);
            // A pixel more on either side: on a scaled screen the window system is handed the
            // whole pixels the change covers, and an edge between two would keep its old part.
            Changed += QRect(std::min(From, To) - 1, 0, std::abs(To - From) + 3, TrackHeight);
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
    if (FAdvancesFont != font()) {
        FAdvancesFont = font();
        FAdvances.fill(0);
    }
    const QFontMetrics Metrics = fontMetrics();
    int Width = 6;
    for (const QChar Char : PlayTimeText(Position, FNow.Duration)) {
        if (Char.unicode() >= FAdvances.size()) {
            Width += Metrics.horizontalAdvance(Char);
            continue;
        }
        int& Advance = FAdvances[Char.unicode()];
        if (Advance == 0)
            Advance = std::max(1, Metrics.horizontalAdvance(Char));
        Width += Advance;
    }
    return Width;
}

int TNowPlayingBar::SongWidth() const {
    // A video has its name alone.
    const QString Artist = FNow.Artist.isEmpty() ? QString() : Dash + FNow.Artist;
    const QString Song = FNow.Title + Artist;
    if (FSongWidthOf != Song) {
        FSongWidthOf = Song;
        FSongWidth =
            fontMetrics().horizontalAdvance(FNow.Title) + fontMetrics().horizontalAdvance(Artist);
    }
    return FSongWidth;
}

int TNowPlayingBar::PlayedWidth(int Position) const {
    return static_cast<int>(static_cast<long long>(width()) *
                            std::clamp(Position, 0, FNow.Duration) / FNow.Duration);
}

QRect TNowPlayingBar::TextArea() const {
    if (FKind == nbTime)
        return rect().adjusted(0, TrackHeight + 4, -MarkRoom(), 0);
    const int Side = height() - 16;
    return rect().adjusted(Side + 22, 0, -10 - MarkRoom(), 0);
}

TNowPlayingBar::TSongParts TNowPlayingBar::FitSong(int TimeWidth) const {
    const QFontMetrics Metrics = fontMetrics();
    TSongParts Parts;
    int Room = TextArea().width() - TimeWidth - 16;
    // The title first: it keeps at least its share of the strip, then the modes fit beside it
    // or give way, and the artist has what is left, if that is enough to name it.
    const int TitleWidth = Metrics.horizontalAdvance(FNow.Title);
    const int TitleLeast = std::min(TitleWidth, static_cast<int>(width() * TitleShare));
    const QString Modes = ModesText();
    const int ModesWidth = Modes.isEmpty() ? 0 : Metrics.horizontalAdvance(Modes) + 16;
    Parts.Modes = ModesWidth > 0 && Room - ModesWidth >= TitleLeast;
    if (Parts.Modes)
        Room -= ModesWidth;
    // What follows the album stands in the artist's place.
    const bool Next = FNextLine && FNextLine->isVisibleTo(this);
    if (Next)
        Room = std::min(Room, FNextLine->x() - TextArea().left() - 16);
    const QString Artist = FNow.Artist.isEmpty() || Next ? QString() : Dash + FNow.Artist;
    const int ArtistWidth = Metrics.horizontalAdvance(Artist);
    const int TitleRoom = std::clamp(Room - ArtistWidth, std::min(TitleLeast, Room), Room);
    Parts.Title = ElideAtWord(FNow.Title, Metrics, TitleRoom);
    const int ArtistRoom = Room - Metrics.horizontalAdvance(Parts.Title);
    if (!Artist.isEmpty() &&
        ArtistRoom >= Metrics.horizontalAdvance(Dash + QStringLiteral("Abc\u2026")))
        Parts.Artist = ElideAtWord(Artist, Metrics, ArtistRoom);
    return Parts;
}

void TNowPlayingBar::Refresh() {
    if (std::exchange(FStale, false))
        update();
}

QString TNowPlayingBar::TimeText() const {
    return PlayTimeText(FNow.Position, FNow.Duration);
}

QString TNowPlayingBar::ModesText() const {
    if (!FModeNote.isEmpty())
        return FModeNote;
    if (FKind == nbSong && FNow.Resumable)
        return ContinueHint;
    return PlayModesText(FNow.Shuffle, FNow.Repeat);
}

QString TNowPlayingBar::Text() const {
    if (!FNow.Active)
        return {};
    const QString Modes = ModesText();
    if (FKind == nbTime)
        return TimeText() + (Modes.isEmpty() ? QString() : QStringLiteral("  ") + Modes);
    const TSongParts Parts = FitSong(fontMetrics().horizontalAdvance(TimeText()));
    return Parts.Title + Parts.Artist + QStringLiteral("  ") +
           (Parts.Modes ? Modes + QStringLiteral("  ") : QString()) + TimeText();
}

void TNowPlayingBar::paintEvent(QPaintEvent* Event) {
    // Laying out a line costs more than drawing it: lines the repaint leaves alone are skipped.
    const QRegion& Dirty = Event->region();
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    const QColor Text = Qt::white;
    // What a key just did, or what Play would do, stands out of the quiet modes.
    const QColor ModesInk =
        FModeNote.isEmpty() && !(FKind == nbSong && FNow.Resumable) ? ModesColor : Text;
    const QRect Area = rect();
    if (FKind == nbTime) {
        const QRect Line = TextArea();
        // A bar of the part played, the time under it.
        const QRect Track(0, 0, Area.width(), TrackHeight);
        Painter.fillRect(Track, QColor(255, 255, 255, 60));
        if (FNow.Duration > 0)
            Painter.fillRect(QRect(0, 0, PlayedWidth(FNow.Position), TrackHeight), Text);
        Painter.setPen(Text);
        const QString Time = TimeText();
        if (Dirty.intersects(Line))
            Painter.drawText(Line, Qt::AlignLeft | Qt::AlignVCenter, Time);
        const int After = fontMetrics().horizontalAdvance(Time) + 24;
        if (!Dirty.intersects(Line.adjusted(After, 0, 0, 0)))
            return;
        if (const QString Modes = ModesText(); !Modes.isEmpty()) {
            Painter.setPen(ModesInk);
            const QRect ModesArea = Line.adjusted(After, 0, 0, 0);
            Painter.drawText(ModesArea, Qt::AlignLeft | Qt::AlignVCenter,
                             ElideAtWord(Modes, fontMetrics(), ModesArea.width()));
        }
        return;
    }
    Painter.fillRect(Area, QColor(0, 0, 0, 140));
    if (!FNow.Active)
        return; // the sleep mark alone
    const int Side = Area.height() - 16;
    if (const QRect Marker(10, 8, Side, Side); Dirty.intersects(Marker))
        DrawPlayMarker(Painter, Marker, FNow.Paused, Text);
    Painter.setPen(Text);
    const QString Time = TimeText();
    const QRect TextArea = this->TextArea();
    Painter.drawText(TextArea, Qt::AlignRight | Qt::AlignVCenter, Time);
    const int TimeWidth = fontMetrics().horizontalAdvance(Time);
    const int Room = TextArea.width() - TimeWidth - 16;
    if (!Dirty.intersects(TextArea.adjusted(0, 0, -(TextArea.width() - Room), 0)))
        return;
    const TSongParts Parts = FitSong(TimeWidth);
    if (Parts.Modes) {
        Painter.setPen(ModesInk);
        Painter.drawText(TextArea.adjusted(0, 0, -(TextArea.width() - Room), 0),
                         Qt::AlignRight | Qt::AlignVCenter, ModesText());
    }
    Painter.setPen(Text);
    Painter.drawText(TextArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Parts.Title);
    if (!Parts.Artist.isEmpty()) {
        Painter.setPen(ArtistColor);
        Painter.drawText(TextArea.adjusted(fontMetrics().horizontalAdvance(Parts.Title), 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Parts.Artist);
    }
}

// -- The note over the corner ----------------------------------------------------------------

namespace {

constexpr int NotePadding = 6;

} // namespace

TPlayNote::TPlayNote(QWidget* Parent, QRect Place) : QWidget(Parent), FPlace(Place) {
    Unreachable(this);
    setFont(ScreenFont(20));
    FTime.setSingleShot(true);
    FTime.setInterval(NoteMs);
    connect(&FTime, &QTimer::timeout, this, &TPlayNote::Clear);
    hide();
}

void TPlayNote::Show(const QString& Note, bool Unplayable) {
    FNote = Note;
    FMarked = Unplayable;
    const QFontMetrics Metrics = fontMetrics();
    // The mark hangs before the lines, as it stands after the row's title.
    const int Indent = FMarked ? Metrics.height() - 4 + 8 : 0;
    const int Width = FPlace.width() - 2 * NotePadding - Indent;
    const int MaxLines =
        std::max(1, (FPlace.height() - 2 * NotePadding) / std::max(1, Metrics.lineSpacing()));
    FLines = WrapLines(Note, font(), Width, MaxLines);
    int Widest = 0;
    for (const QString& Line : FLines)
        Widest = std::max(Widest, Metrics.horizontalAdvance(Line));
    setGeometry(FPlace.x(), FPlace.y(),
                std::min(FPlace.width(), Widest + Indent + 2 * NotePadding + 2),
                static_cast<int>(FLines.size()) * Metrics.lineSpacing() + 2 * NotePadding);
    FTime.start();
    raise();
    show();
    update();
}

void TPlayNote::Clear() {
    FTime.stop();
    FNote.clear();
    FLines.clear();
    hide();
}

void TPlayNote::DropUnplayable() {
    if (FMarked)
        Clear();
}

void TPlayNote::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(NoteBacking);
    Painter.drawRoundedRect(QRectF(rect()), 6, 6);
    const QFontMetrics Metrics = fontMetrics();
    int Left = NotePadding;
    if (FMarked) {
        const int Side = Metrics.height() - 4;
        DrawUnplayableMark(Painter, QRect(Left, NotePadding + 2, Side, Side), Qt::white);
        Left += Side + 8;
    }
    Painter.setPen(Qt::white);
    for (int I = 0; I < FLines.size(); ++I)
        Painter.drawText(QRect(Left, NotePadding + I * Metrics.lineSpacing(), width() - Left,
                               Metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FLines[I]);
}

// -- The album screen's block ----------------------------------------------------------------

namespace {

// Within the block: the state's line, the title's two lines, then the time under its bar.
constexpr int StateHeight = 26;
constexpr int TitlePixels = 28;
constexpr int TitleLineCount = 2;
constexpr int TimeTop = 104;
constexpr int TimeHeight = 36;
constexpr int NextHeight = 22;

} // namespace

TNowPlayingPanel::TNowPlayingPanel(QWidget* Parent)
    : QWidget(Parent), FTime(new TNowPlayingBar(this, TNowPlayingBar::nbTime)),
      FSleepMark(new TSleepMark(this)), FNextLine(new TNextLine(this, 16)) {
    Unreachable(this);
    setFont(ScreenFont(18));
    resize(300, TimeTop + TimeHeight);
    FTime->setGeometry(0, TimeTop, width(), TimeHeight);
    FNextLine->setGeometry(0, TimeTop + TimeHeight, width(), NextHeight);
    hide();
}

void TNowPlayingPanel::Reset() {
    FLastTitle.clear();
    Show(TNowPlaying(), false);
}

void TNowPlayingPanel::Show(const TNowPlaying& Now, bool Own, bool Covered) {
    TNowPlaying Shown = Own ? Now : TNowPlaying();
    Shown.Sleep = Now.Sleep;
    const bool Changed =
        !SameButPosition(Shown, FNow) || Shown.Sounding != FNow.Sounding || Own != FOwn;
    FNow = Shown;
    FOwn = Own;
    if (FNow.Active)
        FLastTitle = FNow.Title;
    setVisible(Playing() || !FLastTitle.isEmpty() || !FNow.Sleep.isEmpty());
    // The sleep mark at the end of the state's line; what follows under the time, the block
    // growing by its line while it shows.
    FSleepMark->SetMark(FNow.Sleep);
    const QSize Mark = FSleepMark->sizeHint();
    FSleepMark->setGeometry(width() - Mark.width(), (StateHeight - Mark.height()) / 2, Mark.width(),
                            Mark.height());
    FNextLine->SetText(Playing() ? FNow.Next : QString());
    if (const int Height = TimeTop + TimeHeight + (FNextLine->isVisibleTo(this) ? NextHeight : 0);
        Height != height())
        resize(width(), Height);
    // The time shows once there is a time to show: not while the song opens, nor once stopped.
    const bool Opening = Playing() && !FNow.Sounding && !FNow.Paused && !FNow.Resumable;
    TNowPlaying Time = Playing() && !Opening ? FNow : TNowPlaying();
    Time.Sleep.clear();
    Time.Next.clear();
    FTime->Show(Time, Covered);
    if (Changed && Covered)
        FStale = true;
    else if (Changed)
        update();
}

void TNowPlayingPanel::Refresh() {
    FTime->Refresh();
    if (std::exchange(FStale, false))
        update();
}

QString TNowPlayingPanel::StateText() const {
    if (!Playing() && FLastTitle.isEmpty())
        return {};
    if (!Playing())
        return QStringLiteral("Stopped");
    if (FNow.Resumable)
        return QStringLiteral("Paused \u2014 \u25b6 to continue");
    if (FNow.Paused)
        return QStringLiteral("Paused");
    if (!FNow.Sounding)
        return QStringLiteral("Opening\u2026");
    return QStringLiteral("Playing");
}

QStringList TNowPlayingPanel::TitleLines() const {
    const QString Title = Playing() ? FNow.Title : FLastTitle;
    if (FLinesOf != Title || FLines.isEmpty()) {
        FLinesOf = Title;
        FLines = WrapLines(Title, ScreenFont(TitlePixels), width(), TitleLineCount);
    }
    return FLines;
}

void TNowPlayingPanel::paintEvent(QPaintEvent* Event) {
    // Painted again under the time once a second: the lines above it are laid out only when
    // the repaint reaches them.
    if (!Event->region().intersects(QRect(0, 0, width(), TimeTop)))
        return;
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    const QColor Text = Qt::white;
    if (StateText().isEmpty())
        return; // the sleep mark alone
    // The state: its glyph, then its words.
    const int Side = 14;
    const QRect Glyph(1, (StateHeight - Side) / 2, Side, Side);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Text);
    if (!Playing())
        Painter.drawRect(Glyph.adjusted(1, 1, -1, -1)); // a square: stopped
    else
        DrawPlayMarker(Painter, Glyph, FNow.Paused || FNow.Resumable, Text);
    Painter.setPen(Text);
    const int MarkRoom = FSleepMark->isVisibleTo(this) ? FSleepMark->width() + 10 : 0;
    const QRect State(Side + 10, 0, width() - Side - 10 - MarkRoom, StateHeight);
    Painter.drawText(State, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ElideAtWord(StateText(), fontMetrics(), State.width()));
    const QFont Large = ScreenFont(TitlePixels);
    Painter.setFont(Large);
    const int Spacing = QFontMetrics(Large).lineSpacing();
    const QStringList Lines = TitleLines();
    for (int I = 0; I < Lines.size(); ++I)
        Painter.drawText(QRect(0, StateHeight + 2 + I * Spacing, width(), Spacing),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Lines[I]);
}

// -- The volume -------------------------------------------------------------------------------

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
