#pragma once

#include "platform/player/VideoPlayer.h"
#include "tunlaBaseForm.h"
#include "ui_tunlaPlayVideo.h"

#include <QTimer>
#include <string>

/// A video on the whole display, with its sound. The play keys act on it as on a song (Enter
/// pauses and resumes it too, Left and Right go 10 s back and forward); its name and time show
/// for a moment as it starts, as it moves and all the while it is paused. Back stops it and goes
/// back to the list; so does its end.
class TfrmPlayVideo : public TfrmBase, protected Ui::frmPlayVideo {
    Q_OBJECT
public:
    /// How long the video's name and time show after it starts or moves.
    static constexpr int TimeShownMs = 4000;

    explicit TfrmPlayVideo(QWidget* Parent = nullptr);
    ~TfrmPlayVideo() override;

    /// Plays a video, from where it was left the last time; a song that plays stops. The screen
    /// is shown first. Throws EPlayerError, the screen closed.
    void Play(const std::string& FileName);
    void FormKeyDown(QObject* Sender, Word& Key, TShiftState Shift);
    /// Stops the video, keeping where it was left.
    void FormHide(QObject* Sender);
    /// The music's strip does not lie over a video.
    void ShowNowPlaying(const TNowPlaying& Now) override;

    TVideoPlayer* GetVideo() const { return Video; }

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void VideoChanged();
    void VideoFailed(const std::string& FileName);
    /// The name and time in the strip: for a moment, or while paused.
    void ShowTime(bool Moment);

    QTimer FTimeShown;
    bool FWasPaused = false;
    bool FPlaying = false; // from the video's start to the screen's leaving
};

extern TfrmPlayVideo* frmPlayVideo;
