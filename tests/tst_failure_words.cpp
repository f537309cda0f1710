/*
 * Checks the wording shown to users when a media tool fails, a system call fails, the disk is too
 * full, an export comes out short or the source file changes under the program. Most checks are
 * table driven: a slot ending in _data fills rows, and Qt Test runs the slot of the same name once
 * for each row, fetching columns by name. The functions under test get fixed strings, error
 * numbers and sizes, so no media tool is started. Only the source identity check touches the disk,
 * in a temporary folder, and its steps depend on their order.
 */
#include "export/Output_Check.h"
#include "media/Source_Identity.h"
#include "tools/Failure_Words.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, which needs this
// declaration before Failure_Cause can be a column type. It has to stand at global scope, ahead of
// the first use as a column.
Q_DECLARE_METATYPE(Failure_Cause)

// The sentences the user reads for what the programs and the system report.
class Tst_Failure_Words : public QObject
{
    Q_OBJECT
private slots:
    void From_Tool_Text_data();
    void From_Tool_Text();
    void From_Errno_data();
    void From_Errno();
    void Space_Before_An_Export();
    void Output_Promises_data();
    void Output_Promises();
    void Source_Identity_Tells_Gone_And_Changed();
};

void Tst_Failure_Words::From_Tool_Text_data()
{
    QTest::addColumn<QString>("text");
    // The size decides between rows with the same tool text: "Invalid data found" gives Empty_File
    // at 0 bytes and Not_Media at 4000. Rows about writing or a missing codec pass -1, where no
    // size is given.
    QTest::addColumn<qint64>("size");
    // Seconds up to which the file could be read, with -1 where that is not known. 4.52 must
    // appear in the sentence as 00:00:04.520.
    QTest::addColumn<double>("until");
    QTest::addColumn<Failure_Cause>("cause");
    QTest::addColumn<QString>("sentence");
    const QString f = QStringLiteral("/home/u/clip.mp4");
    QTest::newRow("zero-byte file") << "/home/u/clip.mp4: Invalid data found when processing input"
                                    << qint64(0) << -1.0 << Failure_Cause::Empty_File
                                    << "/home/u/clip.mp4 is empty: it holds 0 bytes.";
    // Here the missing moov atom means Damaged. The next row has the same moov message too, but
    // the low detection score ahead of it must win and give Not_Media.
    QTest::newRow("mp4 cut before its index")
        << "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] moov atom not found\n/home/u/clip.mp4: Invalid data found when "
           "processing input"
        << qint64(120) << -1.0 << Failure_Cause::Damaged << "/home/u/clip.mp4 is damaged or incomplete.";
    QTest::newRow("text file named .mp4")
        << "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] Format mov,mp4,m4a,3gp,3g2,mj2 detected only with low score of "
           "1, "
           "misdetection possible!\n[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] moov atom not found\n/home/u/clip.mp4: "
           "Invalid "
           "data found when processing input"
        << qint64(28) << -1.0 << Failure_Cause::Not_Media
        << "/home/u/clip.mp4 is not a video or sound file that Kestrana can read.";
    QTest::newRow("no streams at all")
        << "/home/u/clip.mp4: Invalid data found when processing input" << qint64(4000) << -1.0
        << Failure_Cause::Not_Media
        << "/home/u/clip.mp4 is not a video or sound file that Kestrana can read.";
    QTest::newRow("cut in half, time known")
        << "[h264 @ 0x1] Invalid NAL unit size (1234 > 77).\n[mov @ 0x2] stream 0, offset 0x5: partial file"
        << qint64(90000) << 4.52 << Failure_Cause::Damaged
        << "/home/u/clip.mp4 is damaged or incomplete: it cannot be read from 00:00:04.520 on.";
    // A full disk is a matter of the disk, so the sentence names the folder /home/u and not the
    // file the words were asked for.
    QTest::newRow("full disk")
        << "av_interleaved_write_frame(): No space left on device\nError writing trailer" << qint64(-1)
        << -1.0 << Failure_Cause::No_Space << "There is no space left on the disk that holds /home/u.";
    QTest::newRow("file too large for the disk")
        << "[image2 @ 0x5] av_interleaved_write_frame(): File too large\nConversion failed!" << qint64(-1)
        << -1.0 << Failure_Cause::Too_Large
        << "/home/u/clip.mp4 grew larger than one file may be on the disk that holds it (a FAT32 disk, as on "
           "many USB sticks, takes at most 4 GB a file).";
    QTest::newRow("read-only destination")
        << "/home/u/clip.mp4: Read-only file system" << qint64(-1) << -1.0 << Failure_Cause::No_Permission
        << "Kestrana has no permission to use /home/u/clip.mp4.";
    QTest::newRow("permission") << "/home/u/clip.mp4: Permission denied" << qint64(-1) << -1.0
                                << Failure_Cause::No_Permission
                                << "Kestrana has no permission to use /home/u/clip.mp4.";
    QTest::newRow("removed") << "/home/u/clip.mp4: No such file or directory" << qint64(-1) << -1.0
                             << Failure_Cause::Gone << "/home/u/clip.mp4 is gone: no file is there any more.";
    // The codec name is taken out of the tool's text: from the brackets here, from between the
    // quotes in the encoder row below. Both end in the same sentence.
    QTest::newRow("codec missing")
        << "Decoder (codec av1) not found for input stream #0:0" << qint64(-1) << -1.0
        << Failure_Cause::Missing_Codec
        << "/home/u/clip.mp4 needs the codec av1, which this ffmpeg does not have.";
    QTest::newRow("encoder missing")
        << "Unknown encoder 'libfdk_aac'" << qint64(-1) << -1.0 << Failure_Cause::Missing_Codec
        << "/home/u/clip.mp4 needs the codec libfdk_aac, which this ffmpeg does not have.";
    // Text without a known reason gives Unknown and an empty sentence; no wording is invented for
    // it.
    QTest::newRow("nothing to name") << "Conversion failed!" << qint64(-1) << -1.0 << Failure_Cause::Unknown
                                     << "";
    Q_UNUSED(f);
}

void Tst_Failure_Words::From_Tool_Text()
{
    QFETCH(QString, text);
    QFETCH(qint64, size);
    QFETCH(double, until);
    QFETCH(Failure_Cause, cause);
    QFETCH(QString, sentence);
    const Failure_Words words = Failure_From_Tool_Text(QStringLiteral("/home/u/clip.mp4"), text, size, until);
    // QCOMPARE leaves the function at the first mismatch, so the cause is compared only once the
    // sentence is right.
    QCOMPARE(words.sentence, sentence);
    QCOMPARE(words.cause, cause);
}

void Tst_Failure_Words::From_Errno_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("ENOSPC") << ENOSPC << "There is no space left on the disk that holds /media/usb.";
    QTest::newRow("EFBIG")
        << EFBIG
        << "/media/usb/x.mp4 grew larger than one file may be on the disk that holds it (a "
           "FAT32 disk, as on many USB sticks, takes at most 4 GB a file).";
    QTest::newRow("EROFS") << EROFS << "Kestrana has no permission to use /media/usb/x.mp4.";
    QTest::newRow("EACCES") << EACCES << "Kestrana has no permission to use /media/usb/x.mp4.";
    QTest::newRow("ENOENT") << ENOENT << "/media/usb/x.mp4 is gone: no file is there any more.";
    // An error number without a sentence of its own must give an empty string, as unknown tool
    // text does.
    QTest::newRow("EIO, nothing to name") << EIO << "";
}

void Tst_Failure_Words::From_Errno()
{
    QFETCH(int, error);
    QFETCH(QString, sentence);
    QCOMPARE(Failure_From_Errno(QStringLiteral("/media/usb/x.mp4"), error).sentence, sentence);
}

void Tst_Failure_Words::Space_Before_An_Export()
{
    // Sizes are worded in decimal units: 12'000'000 bytes read as 12 MB and 1'500'000'000 as 1.5
    // GB. The free amount comes before the needed one, in the arguments as in the sentence.
    QCOMPARE(
        Space_Shortfall(QStringLiteral("/media/usb"), 12'000'000, 1'500'000'000),
        QStringLiteral("There is not enough space left on the disk that holds /media/usb: 12 MB free, about "
                       "1.5 GB needed."));
    // An empty string means that nothing stands in the way: 2 GB free covers the 1.5 GB needed.
    QCOMPARE(Space_Shortfall(QStringLiteral("/media/usb"), 2'000'000'000, 1'500'000'000), QString());
    QCOMPARE(Space_Shortfall(QStringLiteral("/media/usb"), -1, 1'500'000'000), QString()); // free unknown
}

void Tst_Failure_Words::Output_Promises_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("shortfall");
    // The stream report as ffmpeg prints it, one fact a line. The "no sound" row depends on this
    // layout: section(u'\n', 0, 2) keeps the first three lines and so drops the audio stream on
    // the fourth.
    const QString both = QStringLiteral(
        "Input #0, mov,mp4, from 'segment_0.mp4':\n  Duration: 00:00:02.00, start: 0.000000, bitrate: 80 "
        "kb/s\n"
        "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 160x120, 25 fps\n"
        "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono\n");
    const QString sound_only =
        QStringLiteral("Input #0, mov,mp4, from 'segment_0.mp4':\n  Duration: 00:00:00.50, start: 0.000000, "
                       "bitrate: 22 kb/s\n"
                       "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono\n");
    // A cover picture is listed as a video stream. Only the "(attached pic)" mark tells it from
    // real video, so the row using this report expects the same complaint as a file without
    // pictures.
    const QString cover = QStringLiteral(
        "Input #0, mp3, from 'a.mp3':\n  Duration: 00:00:02.00, start: 0.000000, bitrate: 128 kb/s\n"
        "  Stream #0:0: Audio: mp3, 44100 Hz, stereo\n  Stream #0:1: Video: mjpeg, 300x300 (attached pic)\n");
    QTest::newRow("kept") << both << true << true << 2.0 << "";
    // 2.00 s against 1.95 s promised is 0.05 s too long and must pass, since an output ends on a
    // whole picture or sound packet. The last row, 2 s against 4 s, must not pass.
    QTest::newRow("one picture longer is kept") << both << true << true << 1.95 << "";
    QTest::newRow("sound only where pictures were promised")
        << sound_only << true << true << 0.5
        << "segment_0.mp4 holds only sound: no picture of the video was written.";
    QTest::newRow("no sound") << both.section(u'\n', 0, 2) << true << true << 2.0
                              << "segment_0.mp4 holds no sound, though the video has sound there.";
    QTest::newRow("cover picture is no video")
        << cover << true << true << 2.0
        << "segment_0.mp4 holds only sound: no picture of the video was written.";
    // The same report as in the row about promised pictures, but with no video promised: the
    // promise, not the report alone, decides whether missing pictures are a shortfall.
    QTest::newRow("sound file, sound only") << sound_only << false << true << 0.5 << "";
    QTest::newRow("half the length") << both << true << true << 4.0
                                     << "segment_0.mp4 lasts 2.000 s instead of the 4.000 s asked for.";
}

void Tst_Failure_Words::Output_Promises()
{
    QFETCH(QString, report);
    QFETCH(bool, video);
    QFETCH(bool, audio);
    QFETCH(double, seconds);
    QFETCH(QString, shortfall);
    Output_Promise promise;
    promise.video = video;
    promise.audio = audio;
    promise.seconds = seconds;
    // The report goes through Streams_From_Report first, so each row tests the parsing and the
    // judgement together.
    QCOMPARE(Output_Shortfall(QStringLiteral("segment_0.mp4"), promise, Streams_From_Report(report)),
             shortfall);
}

void Tst_Failure_Words::Source_Identity_Tells_Gone_And_Changed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("first video");
    // Closing writes out QFile's buffer. The identity taken next would otherwise describe a file
    // whose bytes are not on disk yet.
    file.close();
    // This snapshot is the reference for all three comparisons below and is not taken again.
    const Source_Identity opened = Source_Identity::Of(path);
    QCOMPARE(Compare_Source(opened, Source_Identity::Of(path)), Source_State::Same);
    // Another file moved into its place under the same name.
    const QString other = dir.filePath(QStringLiteral("other.mp4"));
    QFile o(other);
    QVERIFY(o.open(QIODevice::WriteOnly));
    o.write("another video");
    o.close();
    // The C function replaces an existing target, which QFile::rename refuses to do. The new file
    // also differs in length, 13 bytes against 11.
    QVERIFY(::rename(qPrintable(other), qPrintable(path)) == 0);
    QCOMPARE(Compare_Source(opened, Source_Identity::Of(path)), Source_State::Changed);
    QVERIFY(QFile::remove(path));
    QCOMPARE(Compare_Source(opened, Source_Identity::Of(path)), Source_State::Missing);
    QCOMPARE(Source_Refusal_Text(Source_State::Changed, path).informative,
             QStringLiteral("The video %1 changed on disk since it was opened. Open it again to edit it.")
                 .arg(path));
}

// No widget or window is used, so a core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(Tst_Failure_Words)
#include "tst_failure_words.moc"
