#pragma once

/// picture-next-painted-ms: Right in the picture viewer (the program under Xvfb at 1920 x 1080)
/// to the next 24-megapixel picture's frame flushed, the next one decoded ahead; beside it, what
/// decoding that picture at the display's size costs on one thread.
void PictureViewBench();
