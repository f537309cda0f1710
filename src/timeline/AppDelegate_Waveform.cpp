#include "app/AppDelegate.h"

#include "timeline/Strip_Pictures.h"
#include "timeline/Waveform_Views.h"

void AppDelegate::TimerCreateSpectrumThumbnailRoutine()
{
    openFileWithFilePathURL(s_Audio_URL);
}

void AppDelegate::openFileWithFilePathURL(const QUrl &url)
{
    const QString audio = url.toLocalFile();
    const QString picture = Spectrum_Path(s_Output_Folder, iCurrentSpectrumIndex);
    ++iCurrentSpectrumIndex;
    sCurrentSpectrumFile = picture;
    // A long film takes seconds: the window turns meanwhile and Cancel leaves the view empty.
    Captured(sffmpegPath, Waveform_Arguments(audio, picture), 0, {picture});
    ViewSpectrumThumbnail->update();
}
