#pragma once

#include <QString>

// One line about the open file for the window: its name, video codec, frame size, frame rate, length and
// sound, as "clip.mp4 · H.264 · 1920×1080 · 25 fps · 00:01:00.000 · AAC sound". Read from ffmpeg's report of
// the file; what the report does not say is left out.
QString Media_Summary(const QString &path, const QString &probe_report, double seconds);
