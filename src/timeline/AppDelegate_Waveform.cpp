#include "app/AppDelegate.h"

#include "app/Qt_Dialogs.h"
#include "timeline/Strip_Pictures.h"
#include "timeline/Waveform_Views.h"
#include "tools/Job.h"

#include <QCoreApplication>
#include <QThread>

void AppDelegate::TimerCreateSpectrumThumbnailRoutine()
{
    // Another video opened since the sound was extracted has none yet: its own extraction draws it.
    if (s_Audio_URL.isEmpty())
        return;
    openFileWithFilePathURL(s_Audio_URL);
}

Task<> AppDelegate::openFileWithFilePathURL(QUrl url)
{
    const QString audio = url.toLocalFile();
    const QString picture = Spectrum_Path(s_Output_Folder, iCurrentSpectrumIndex);
    ++iCurrentSpectrumIndex;
    sCurrentSpectrumFile = picture;
    // A long film takes seconds. It is drawn beside the editing, as the thumbnails are, so no command
    // waits for it; ending the program stops it and removes what it half wrote.
    Job_Step step;
    step.name = QStringLiteral("Drawing the waveform");
    step.program = sffmpegPath;
    step.arguments = Waveform_Arguments(audio, picture);
    step.outputs = QStringList {picture};
    step.capture = true;
    Stop_Waveform(); // one waveform at a time: the newest sound's
    const QPointer<Job> job = new Job(this);
    m_Waveform_Job = job;
    job->Set_Status_Ignored(true); // what ffmpeg wrote is shown, whatever its status
    job->Add(step);
    const QPointer<AppDelegate> alive(this);
    const Job_Result drawn = co_await *job;
    // The window may have gone meanwhile, taking the job with it.
    if (!alive || !job)
        co_return;
    job->deleteLater();
    if (!drawn.cancelled)
        ViewSpectrumThumbnail->update();
}

void AppDelegate::Stop_Waveform()
{
    // Cancelled rather than destroyed: its command goes on from the job's end, and the job removes the
    // picture it half drew.
    if (m_Waveform_Job)
        m_Waveform_Job->Cancel();
    m_Waveform_Job = nullptr;
}

void AppDelegate::Read_Sound_Peaks()
{
    // An older read still under way is told to stop; its result is dropped by generation.
    if (m_Peaks_Stop)
        m_Peaks_Stop->store(true);
    m_Sound_Peaks = Sound_Peaks();
    // Raised before the early return below, so a read already under way is dropped even when there
    // is no sound any more.
    const quint64 generation = ++i_Peaks_Generation;
    if (!bHasAudio || s_Audio_File.isEmpty())
        return;
    // Shared with the thread, which keeps its own flag alive after m_Peaks_Stop points to a newer
    // one.
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_Peaks_Stop = stop;
    const QString wav = s_Audio_File;
    QPointer<AppDelegate> self(this);
    QThread *reader = QThread::create([self, stop, wav, generation] {
        Sound_Peaks peaks = Read_Wav_Peaks(wav, stop.get());
        if (stop->load())
            return;
        // Posted to the application object, so self is tested and its members are written on the
        // main thread only.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, peaks = std::move(peaks)]() mutable {
                if (!self || generation != self->i_Peaks_Generation)
                    return;
                self->m_Sound_Peaks = std::move(peaks);
                qCInfo(lcTrace, "sound lane %lld buckets", qlonglong(self->m_Sound_Peaks.buckets.size()));
                emit self->Sound_Peaks_Ready();
                self->Redraw_Timeline(true);
            },
            Qt::QueuedConnection);
    });
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start(QThread::LowPriority);
}
