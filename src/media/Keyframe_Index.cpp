/*
 * Runs ffprobe on a video in the background and turns its packet listing into sorted times of
 * pictures and keyframes. Read starts the run and gathers its output; the run's end has it parsed,
 * while a long silence gives up on it. Either way the index is marked ready and Ready is emitted,
 * so a listener must look at the list's valid flag. Clear drops everything without a signal.
 */
#include "Keyframe_Index.h"

#include "tools/Programs.h"
#include "tools/Tool_Run.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

bool Keyframe_List::Seeks_On_Clock() const
{
    // ffprobe may give several names joined by commas, so a whole entry is matched rather than a
    // part of the text.
    return format_name.split(u',').contains(QLatin1String("mpegts")) || format_name == QLatin1String("mpeg");
}

double Keyframe_List::First_Clean_At_Or_After(double t, double tolerance) const
{
    // With t = 10 and the default tolerance, a keyframe at 9.9996 still counts and one at 9.999
    // does not. The binary search relies on the sorted list.
    const auto it = std::lower_bound(clean_keyframes.cbegin(), clean_keyframes.cend(), t - tolerance);
    return it == clean_keyframes.cend() ? -1.0 : *it;
}

int Keyframe_List::Frames_In(double start, double end) const
{
    // Half a millisecond of slack: ffprobe prints six decimals, cut times carry three.
    const auto from = std::lower_bound(frames.cbegin(), frames.cend(), start - 0.0005);
    // The same slack at both ends lets adjoining ranges count each picture once: at 25 fps, 1.0 to
    // 2.0 holds the 25 pictures from 1.00 to 1.96, and the one at 2.00 belongs to the next range.
    // An end before the start gives 0.
    const auto to = std::lower_bound(frames.cbegin(), frames.cend(), end - 0.0005);
    return int(std::max<qsizetype>(0, to - from));
}

QStringList Keyframe_Probe_Arguments(const QString &video)
{
    // The field names asked for here are those the parser looks up, and p=1 puts the section name
    // first on each line, by which the parser tells packet, stream and format lines apart.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),
            QStringLiteral("-show_entries"),
            QStringLiteral(
                "packet=pts_time,dts_time,duration_time,flags:stream=codec_name,profile,level,pix_fmt,"
                "width,height,"
                "sample_aspect_ratio,r_frame_rate,avg_frame_rate,time_base,color_range,color_space,"
                "color_transfer,color_primaries,field_order,has_b_frames:format=start_time,format_name"),
            QStringLiteral("-of"),
            QStringLiteral("compact=p=1"),
            video};
}

namespace {

QString Field(const QStringList &fields, QLatin1StringView key)
{
    for (const QString &field : fields) {
        // The equals sign must follow the key directly, so a longer name that begins with it does
        // not match. A missing field gives an empty string, which Number then refuses like "N/A".
        if (field.size() > key.size() && field.startsWith(key) && field.at(key.size()) == u'=')
            return field.mid(key.size() + 1);
    }
    return QString();
}

double Number(const QString &text, bool *ok)
{
    return text.toDouble(ok); // "N/A" fails
}

} // namespace

Keyframe_List Parse_Keyframe_Packets(const QString &text)
{
    struct Packet
    {
        double time;
        bool key;
        double length; // 0: not told
    };
    // Packets are gathered first and shifted afterwards, since the format line with the start time
    // may follow them. Their order is kept for the open GOP check below.
    QList<Packet> packets; // decoding order
    double start_time = 0;
    double decode_delay = 0;
    QMap<QString, QString> stream;
    QString format_name;
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        const QStringList fields = raw.trimmed().split(u'|');
        if (fields.isEmpty())
            continue;
        if (fields.first() == QLatin1String("format")) {
            bool ok = false;
            const double value = Number(Field(fields, QLatin1String("start_time")), &ok);
            if (ok)
                start_time = value;
            format_name = Field(fields, QLatin1String("format_name"));
            continue;
        }
        if (fields.first() == QLatin1String("stream")) {
            for (qsizetype k = 1; k < fields.size(); ++k) {
                const qsizetype equals = fields.at(k).indexOf(u'=');
                if (equals > 0)
                    stream.insert(fields.at(k).left(equals), fields.at(k).mid(equals + 1));
            }
            continue;
        }
        if (fields.first() != QLatin1String("packet"))
            continue;
        const QString flags = Field(fields, QLatin1String("flags"));
        if (flags.contains(u'D'))
            continue;
        bool ok = false;
        double time = Number(Field(fields, QLatin1String("pts_time")), &ok);
        if (!ok)
            time = Number(Field(fields, QLatin1String("dts_time")), &ok);
        if (!ok)
            continue;
        // Taken from the first usable packet alone: shown at 0.08 and decoded at 0 gives 0.08. It
        // stays 0 when there is no decoding time.
        if (packets.isEmpty()) {
            bool has_dts = false;
            const double dts = Number(Field(fields, QLatin1String("dts_time")), &has_dts);
            if (has_dts)
                decode_delay = std::max(0.0, time - dts);
        }
        bool has_length = false;
        const double length = Number(Field(fields, QLatin1String("duration_time")), &has_length);
        packets.append({time, flags.startsWith(u'K'), has_length && length > 0 ? length : 0.0});
    }

    Keyframe_List list;
    list.decode_delay = decode_delay;
    list.stream = stream;
    list.format_name = format_name;
    double last_time = 0;
    for (qsizetype k = 0; k < packets.size(); ++k) {
        const Packet &packet = packets.at(k);
        const double time = packet.time - start_time;
        list.frames.append(time);
        // The last packet decoded need not be the last one shown: with times 0, 0.12, 0.04, 0.08
        // and lengths of 0.04, the end is 0.16, from the second packet. The first picture is taken
        // whatever its time, which may be negative.
        if (list.frames.size() == 1 || time > last_time) {
            last_time = time;
            list.last_end = packet.length > 0 ? time + packet.length : -1;
        }
        if (!packet.key)
            continue;
        list.keyframes.append(time);
        // Open GOP: a picture decoded after this key packet but shown before it needs the previous GOP.
        bool clean = true;
        // Looks only as far as the next key packet. A key at 2.0 followed by pictures at 1.92 and
        // 1.96 is not clean.
        for (qsizetype j = k + 1; j < packets.size() && !packets.at(j).key; ++j) {
            if (packets.at(j).time < packet.time) {
                clean = false;
                break;
            }
        }
        if (clean)
            list.clean_keyframes.append(time);
    }
    // Sorted only now, because the loop above needed decoding order and the searches need time
    // order.
    std::sort(list.frames.begin(), list.frames.end());
    std::sort(list.keyframes.begin(), list.keyframes.end());
    std::sort(list.clean_keyframes.begin(), list.clean_keyframes.end());
    list.valid = !list.frames.isEmpty();
    return list;
}

QString Probe_Program_Path(const QString &ffmpeg_path, const QString &application_dir)
{
    const QFileInfo ffmpeg(ffmpeg_path);
    // A bare program name says nothing of its folder, so only an absolute path is used to look
    // beside it.
    if (ffmpeg.isAbsolute()) {
        const QString beside = ffmpeg.dir().filePath(QStringLiteral("ffprobe"));
        if (Program_Is_Present(beside))
            return beside;
    }
    return Find_Program(QStringLiteral("ffprobe"), application_dir);
}

Keyframe_Index::Keyframe_Index(QObject *parent)
    : QObject(parent)
{ }

Keyframe_Index::~Keyframe_Index()
{
    Stop_Run();
}

void Keyframe_Index::Stop_Run()
{
    if (m_stall_timer)
        m_stall_timer->stop();
    if (!m_run)
        return;
    Tool_Run *run = m_run;
    // Forgotten and disconnected before the cancel, so that its end cannot reach On_Finished and
    // be taken for that of a newer read.
    m_run = nullptr;
    run->disconnect(this);
    // Terminated, then killed after a grace, in the background; the window never waits for it. The run
    // stays this index's child until then, so that the program's end still stops it.
    connect(run, &Tool_Run::Finished, run, &QObject::deleteLater);
    run->Cancel();
    // A run that has already ended may send no further Finished, so it is released here; asking
    // twice for deleteLater does no harm.
    if (!run->Is_Running())
        run->deleteLater();
}

void Keyframe_Index::Clear()
{
    Stop_Run();
    m_video.clear();
    m_video_time = QDateTime();
    m_video_size = -1;
    m_error.clear();
    m_output.clear();
    m_list = Keyframe_List();
    m_ready = false;
}

void Keyframe_Index::Read(const QString &ffprobe, const QString &video)
{
    const QFileInfo info(video);
    // Ready includes a failed read: the same unchanged file is not tried again until Clear.
    if (video == m_video && info.lastModified() == m_video_time && info.size() == m_video_size
        && (m_ready || m_run))
        return;
    Clear();
    m_video = video;
    m_video_time = info.lastModified();
    m_video_size = info.size();
    m_error_text.clear();
    m_run = new Tool_Run(this);
    if (!m_stall_timer) {
        m_stall_timer = new QTimer(this);
        m_stall_timer->setSingleShot(true);
        connect(m_stall_timer, &QTimer::timeout, this, &Keyframe_Index::On_Stalled);
    }
    // Each chunk of output starts this afresh, so it limits the silence and not the whole read; a
    // long file may take longer than the limit. Text on the error channel does not extend it.
    m_stall_timer->start(m_stall_limit_ms);
    connect(m_run, &Tool_Run::Output_Data, this, [this](const QByteArray &chunk) {
        m_output += chunk;
        m_stall_timer->start(m_stall_limit_ms);
    });
    connect(m_run, &Tool_Run::Error_Text, this, [this](const QString &chunk) { m_error_text += chunk; });
    // A child that could not start ends inside Start: the read has ended when Read returns.
    connect(m_run, &Tool_Run::Finished, this, &Keyframe_Index::On_Finished);
    m_program = ffprobe;
    m_run->Start(ffprobe, Keyframe_Probe_Arguments(video));
}

void Keyframe_Index::On_Stalled()
{
    if (!m_run)
        return;
    // This also clears m_run, so no On_Finished follows and Ready is said once for this read.
    Stop_Run();
    // Packets read so far are thrown away: a list cut short would pass for a complete one.
    m_output.clear();
    m_list = Keyframe_List();
    m_error = QStringLiteral("Reading the keyframes of %1 stopped: ffprobe wrote nothing for %2 s.")
                  .arg(QFileInfo(m_video).fileName())
                  .arg(m_stall_limit_ms / 1000);
    m_ready = true;
    emit Ready();
}

void Keyframe_Index::On_Finished()
{
    if (m_stall_timer)
        m_stall_timer->stop();
    if (!m_run)
        return;
    Tool_Run *run = m_run;
    // Cleared before Ready is emitted, so that a listener may start another read from its slot.
    m_run = nullptr;
    const Run_Result result = run->Result();
    m_list = result.ok() ? Parse_Keyframe_Packets(QString::fromUtf8(m_output)) : Keyframe_List();
    // A run that succeeded but listed no picture also counts as failed.
    if (!m_list.valid)
        m_error = result.started ? m_error_text.trimmed()
                                 : QStringLiteral("%1 could not be started.").arg(m_program);
    m_output.clear();
    m_error_text.clear();
    run->disconnect(this);
    // Released later, as this slot runs inside the run's own signal.
    run->deleteLater();
    m_ready = true;
    emit Ready();
}
