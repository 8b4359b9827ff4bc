#pragma once
// Motion-JPEG video in an AVI container: every frame a JPEG picture, no sound. Players built on
// FFmpeg or GStreamer open it whatever the file's extension.

#include <QImage>
#include <QString>

#include <vector>

namespace mirra {

// Writes `frames` (all of the size of the first) at `fps` frames a second to `path`, replacing
// it atomically. False with the reason in `why` when there are no frames, a frame differs in
// size or cannot be encoded, or the file cannot be written.
bool WriteMotionJpeg(const QString& path, const std::vector<QImage>& frames, int fps, int quality = 85,
                     QString* why = nullptr);

}  // namespace mirra
