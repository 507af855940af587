#pragma once

/// video-cpu-vs-bare-mpv: processor time of the program playing a 1080p video on its video
/// screen under Xvfb at 1920 x 1080, against libmpv's own window playing the same file with the
/// same output (tunla-bench-bare-video), over the same moments of the video.
void VideoBench();
