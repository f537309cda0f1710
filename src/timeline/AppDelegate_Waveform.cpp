#include "app/AppDelegate.h"

#include "timeline/Waveform_Views.h"

void AppDelegate::TimerCreateSpectrumThumbnailRoutine()
{
    openFileWithFilePathURL(s_Audio_URL);
}

void AppDelegate::openFileWithFilePathURL(const QUrl &url)
{
    const QString audio = url.toLocalFile();
    const QString picture = QStringLiteral("%1/%2").arg(
        s_Output_Folder, QString::asprintf("Spectrum%04d.png", iCurrentSpectrumIndex));
    ++iCurrentSpectrumIndex;
    sCurrentSpectrumFile = picture;
    // A long film takes seconds: the window turns meanwhile and Cancel leaves the view empty.
    Captured(sffmpegPath,
             {QStringLiteral("-i"), audio, QStringLiteral("-filter_complex"),
              QStringLiteral("showwavespic=colors=#1c99d5"), QStringLiteral("-vframes"), QStringLiteral("1"),
              picture},
             0, {picture});
    ViewSpectrumThumbnail->update();
}
