#include "Test_Support.h"
#include "media/Keyframe_Index.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
void Write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Every file below the folder with its bytes, by relative path.
QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(folder).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

Object_Segment Segment_Of(double start, double end, double duration)
{
    Object_Segment segment;
    segment.f_Start = float(start * 100.0 / duration);
    segment.f_End = float(end * 100.0 / duration);
    return segment;
}

QString Text(const Segment_List &list)
{
    QStringList parts;
    for (const Object_Segment &s : list)
        parts << QStringLiteral("%1-%2").arg(double(s.f_Start)).arg(double(s.f_End));
    return parts.join(u' ');
}
} // namespace

// Hostile and unlucky cases through the controller: each must end in a sentence that names the cause,
// write nothing for the user, replace nothing, and leave the user's files byte for byte as they were.
class Tst_Hostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Said_In_Words_And_Nothing_Lost_data();
    void Said_In_Words_And_Nothing_Lost();

private:
    struct Case
    {
        std::function<void()> act;
        std::function<void()> check; // after the generic checks
        QStringList made_by_the_test; // files the case itself puts into the user folder meanwhile
    };
    Case Prepare(const QString &name);
    QString User(const QString &name) const { return QDir(user).filePath(name); }
    QString Copy(const QString &fixture, const QString &name);
    void Open(const QString &path, bool audio);

    QTemporaryDir media;
    QString clip; // 8 s, 25 fps, sound
    std::unique_ptr<Test_App> t;
    QString user; // the user's own folder: sources, lists and chosen destinations
};

void Tst_Hostile::initTestCase()
{
    clip = Make_Clip(media.path(), QStringLiteral("clip.mp4"), 8, true);
}

void Tst_Hostile::init()
{
    t = std::make_unique<Test_App>();
    t->Start();
    user = t->home.filePath(QStringLiteral("user"));
    QDir().mkpath(user);
}

void Tst_Hostile::cleanup()
{
    t.reset();
}

QString Tst_Hostile::Copy(const QString &fixture, const QString &name)
{
    QFile::copy(fixture, User(name));
    return User(name);
}

void Tst_Hostile::Open(const QString &path, bool audio)
{
    Use_Video(*t->app, path, audio);
    t->app->Read_Keyframes();
    t->app->keyframeIndex()->Wait_Until_Ready(30000);
}

Tst_Hostile::Case Tst_Hostile::Prepare(const QString &name)
{
    AppDelegate &app = *t->app;
    Scripted_Dialogs &dialogs = *t->dialogs;
    if (name == QLatin1String("segment list into the work folder")) {
        Open(Copy(clip, QStringLiteral("clip.mp4")), true);
        app.array_Segments = {Segment_Of(1, 2, 8)};
        const QString inside = QDir(app.Work_Root()).filePath(QStringLiteral("segments.csv"));
        dialogs.save_answers = {inside};
        return {[&app] { app.Export_Segment_List(); }, [inside] { QVERIFY(!QFileInfo::exists(inside)); }, {}};
    }
    if (name == QLatin1String("empty segment list") || name == QLatin1String("segment list of a heading")) {
        Open(Copy(clip, QStringLiteral("clip.mp4")), true);
        app.array_Segments = {Segment_Of(1, 2, 8), Segment_Of(4, 6, 8)};
        const QString list = User(QStringLiteral("list.csv"));
        Write(list,
              name.startsWith(QLatin1String("empty")) ? QByteArray() : QByteArray("start,end,label\n\n"));
        dialogs.open_answers = {{list}};
        const QString before = Text(app.array_Segments);
        return {[&app] { app.Import_Segment_List(); },
                [&app, before] { QCOMPARE(Text(app.array_Segments), before); },
                {}};
    }
    if (name.startsWith(QLatin1String("file appears during"))) {
        const bool fast = name.endsWith(QLatin1String("Fast Slice"));
        Open(Copy(clip, QStringLiteral("clip.mp4")), true);
        app.array_Segments = {Segment_Of(4.2, 6.5, 8), Segment_Of(1.3, 3.1, 8)};
        const QString out = User(QStringLiteral("out"));
        QDir().mkpath(out);
        dialogs.folder_answers = {out};
        // Saved there by someone else once the export has started.
        dialogs.on_folder = [out] {
            QTimer::singleShot(0,
                               [out] { Write(QDir(out).filePath(QStringLiteral("segment_1.mp4")), "mine"); });
        };
        return {[&app, fast] { fast ? app.OnToolbarFastSlice() : app.OnToolbarSlice(); },
                [&dialogs, out] {
                    const qsizetype asked =
                        dialogs.Messages().indexOf(QStringLiteral("Replace 1 existing file?"));
                    QVERIFY(asked >= 0);
                    QVERIFY(dialogs.alerts.at(asked).informative.contains(QLatin1String("segment_1.mp4")));
                    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList {QStringLiteral("segment_1.mp4")});
                },
                {QStringLiteral("out/segment_1.mp4")}};
    }
    QTest::qFail(qPrintable(QStringLiteral("no such case: %1").arg(name)), __FILE__, __LINE__);
    return {};
}

void Tst_Hostile::Said_In_Words_And_Nothing_Lost_data()
{
    QTest::addColumn<QString>("message"); // the alert's text
    QTest::addColumn<QStringList>("cause"); // words of the cause in its text or details
    QTest::newRow("segment list into the work folder")
        << "Your files cannot be saved in Kestrana's work folder."
        << QStringList {"emptied when Kestrana starts"};
    QTest::newRow("empty segment list")
        << "The segment list was not imported." << QStringList {"holds no segments", "list.csv"};
    QTest::newRow("segment list of a heading")
        << "The segment list was not imported." << QStringList {"holds no segments", "list.csv"};
    QTest::newRow("file appears during Slice") << "Slice failed." << QStringList {"Nothing was saved", "out"};
    QTest::newRow("file appears during Fast Slice")
        << "Slice failed." << QStringList {"Nothing was saved", "out"};
}

void Tst_Hostile::Said_In_Words_And_Nothing_Lost()
{
    QFETCH(QString, message);
    QFETCH(QStringList, cause);
    const Case c = Prepare(QString::fromLatin1(QTest::currentDataTag()));
    if (QTest::currentTestFailed())
        return;
    const QMap<QString, QByteArray> before = Snapshot(user);
    c.act();
    const QStringList messages = t->dialogs->Messages();
    QVERIFY2(!messages.contains(QStringLiteral("Success")), qPrintable(messages.join(u'|')));
    const qsizetype shown = messages.indexOf(message);
    QVERIFY2(shown >= 0, qPrintable(messages.join(u'|')));
    const auto &alert = t->dialogs->alerts.at(shown);
    for (const QString &word : cause)
        QVERIFY2(
            alert.message.contains(word) || alert.informative.contains(word),
            qPrintable(QStringLiteral("%1 not in: %2 / %3").arg(word, alert.message, alert.informative)));
    QMap<QString, QByteArray> after = Snapshot(user);
    for (const QString &made : c.made_by_the_test)
        QCOMPARE(after.take(made), QByteArray("mine"));
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    if (c.check)
        c.check();
    QVERIFY(!t->app->Command_Running());
}

QTEST_MAIN(Tst_Hostile)
#include "tst_hostile.moc"
