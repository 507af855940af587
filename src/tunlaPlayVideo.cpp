#include "tunlaPlayVideo.h"

#include "tunlaMainForm.h"
#include "tunlaVideoList.h"

#include <QResizeEvent>

TfrmPlayVideo* frmPlayVideo = nullptr;

namespace {

TPlayback& Playback() {
    return *frmTunlaMainForm->GetPlayback();
}

} // namespace

TfrmPlayVideo::TfrmPlayVideo(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmPlayVideo::setupUi(this);
    SetCoversDisplay();
    BackImage->hide();
    QPalette Colors = palette();
    Colors.setColor(QPalette::Window, Qt::black);
    setPalette(Colors);
    // The notes lie over the picture.
    Video->stackUnder(FNowPlayingBar);
    Video->SetOverlays({FNowPlayingBar, FVolumeOsd});
    connect(Video, &TVideoPlayer::Changed, this, &TfrmPlayVideo::VideoChanged);
    connect(Video, &TVideoPlayer::Seeked, this, [this] { ShowTime(true); });
    connect(Video, &TVideoPlayer::Failed, this, &TfrmPlayVideo::VideoFailed);
    OnKeyDown = TEvent<Word&, TShiftState>(this, &TfrmPlayVideo::FormKeyDown);
    OnHide = TNotifyEvent(this, &TfrmPlayVideo::FormHide);
    FTimeShown.setSingleShot(true);
    FTimeShown.setInterval(TimeShownMs);
    connect(&FTimeShown, &QTimer::timeout, this, [this] { ShowTime(false); });
}

TfrmPlayVideo::~TfrmPlayVideo() {
    ::frmPlayVideo = nullptr;
}

void TfrmPlayVideo::resizeEvent(QResizeEvent* Event) {
    TfrmBase::resizeEvent(Event);
    Video->setGeometry(rect());
    PlaceNotesOnDisplay();
}

void TfrmPlayVideo::Play(const std::string& FileName) {
    try {
        Playback().PlayVideo(Video, FileName);
    } catch (...) {
        Close();
        throw;
    }
    FWasPaused = false;
    FPlaying = true;
    ShowTime(true);
}

void TfrmPlayVideo::FormKeyDown(QObject* Sender, Word& Key, TShiftState Shift) {
    TfrmBase::FormKeyDown(Sender, Key, Shift);
    // As the play keys do: a remote of arrows, OK and Back has none.
    const TMediaKey Action = Key == VK_RETURN  ? TMediaKey::PlayPause
                             : Key == VK_LEFT  ? TMediaKey::Rewind
                             : Key == VK_RIGHT ? TMediaKey::Forward
                                               : TMediaKey::None;
    if (Action != TMediaKey::None && isVisible())
        Playback().MediaKeyPress(this, Action);
}

void TfrmPlayVideo::FormHide(QObject*) {
    FPlaying = false;
    FTimeShown.stop();
    Playback().StopVideo();
    FNowPlayingBar->Show(TNowPlaying());
    frmTunlaMainForm->GetScreenSaver()->SetHeld(false);
}

void TfrmPlayVideo::ShowNowPlaying(const TNowPlaying&) {}

void TfrmPlayVideo::VideoChanged() {
    // Not what is told while the video is given to the player (its volume, set first).
    if (!isVisible() || !FPlaying)
        return;
    // Its end, or Stop: back to the list.
    if (!Video->HasFile()) {
        Close();
        return;
    }
    // Watching is no idleness: the screen saver waits while the video plays.
    frmTunlaMainForm->GetScreenSaver()->SetHeld(!Video->Paused());
    if (Video->Paused() != FWasPaused) {
        FWasPaused = Video->Paused();
        ShowTime(true);
    } else if (FTimeShown.isActive() || Video->Paused()) {
        // The seconds as they go, for as long as the moment lasts.
        ShowTime(false);
    }
}

void TfrmPlayVideo::VideoFailed(const std::string& FileName) {
    Close();
    if (frmVideoList)
        frmVideoList->VideoFailed(FileName);
}

void TfrmPlayVideo::ShowTime(bool Moment) {
    if (Moment)
        FTimeShown.start();
    TNowPlaying Now;
    if (Video->HasFile() && (Moment || FTimeShown.isActive() || Video->Paused())) {
        Now.Active = Now.Sounding = true;
        Now.Paused = Video->Paused();
        Now.FileName = Video->FileName();
        Now.Title = DisplayName(SongNamesOf(Video->FileName()).Title);
        Now.Position = std::max(0, Video->PositionSeconds());
        Now.Duration = static_cast<int>(Video->Duration());
    }
    FNowPlayingBar->Show(Now);
}
