// The installed tree: what `cmake --install` lays out, that the desktop's validators accept it, and that the
// installed program finds its help pages and programs from P/bin exactly as the build-folder one does.
#include "media/Media_Names.h"
#include "tools/Process_Box.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

// A status of -1 stands for a program that did not start, crashed or ran too long; output then
// holds the reason instead of the program's text. A test for 0 therefore covers all of these.
struct Run
{
    int status = -1;
    QString output;
};

// Blocks for up to 60 s. Both output channels are merged, so error text is at hand for failure
// messages and for the check that a validator printed nothing.
Run Run_Program(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot be started also makes waitForFinished return false. One that is still
    // running after the minute is killed when the QProcess goes out of scope.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("%1 did not end normally: %2").arg(program, process.errorString())};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// Reads key=value lines into one flat map. Group headings are not kept apart, so a key that occurs
// in two groups ends up with the later value. A file that cannot be opened gives an empty map, and
// the callers' comparisons then fail.
QMap<QString, QString> Desktop_Entry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Only the first equals sign splits the line, so a value may contain more of them. Above 0
        // means there is a sign and a key before it: "[Desktop Entry]" gives -1 and is skipped.
        const int equals = line.indexOf(u'=');
        if (equals > 0 && !line.startsWith(u'#'))
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

} // namespace

class Tst_Install : public QObject
{
    Q_OBJECT
    QTemporaryDir m_prefix;
    // The menu entry, the AppStream file and the icons all carry this id as their file name, and
    // the Icon key has to equal it.
    QString m_id = QStringLiteral("org.kestrana.Kestrana");

    QString Installed(const QString &relative) const { return m_prefix.filePath(relative); }

private slots:
    // When this fails, Qt Test runs none of the other tests, so they need not ask whether the tree
    // exists.
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        // CMAKE_COMMAND and BUILD_DIR are string macros that the build must define. --prefix
        // redirects the installation, so nothing is written to the prefix set when the build was
        // configured.
        const Run install = Run_Program(QStringLiteral(CMAKE_COMMAND),
                                        {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                         QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY2(install.status == 0, qPrintable(install.output));
    }

    void Lays_Out_Files_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("executable") << "bin/kestrana";
        QTest::newRow("help home page") << "share/kestrana/help/index.html";
        QTest::newRow("help support page") << "share/kestrana/help/support.html";
        QTest::newRow("menu entry") << "share/applications/org.kestrana.Kestrana.desktop";
        QTest::newRow("AppStream description") << "share/metainfo/org.kestrana.Kestrana.metainfo.xml";
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/org.kestrana.Kestrana.svg";
    }
    void Lays_Out_Files()
    {
        QFETCH(QString, path);
        // isFile() is false for a missing path and also for a folder of that name.
        QVERIFY2(QFileInfo(Installed(path)).isFile(), qPrintable(path));
    }

    void Icons_Have_Their_Sizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("48 px") << 48;
        QTest::newRow("128 px") << 128;
    }
    void Icons_Have_Their_Sizes()
    {
        QFETCH(int, size);
        // %1 occurs twice and both are filled with the size: 48 gives
        // share/icons/hicolor/48x48/apps/ and then the id with .png.
        const QImage icon(
            Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(m_id)));
        // An image that could not be loaded has size 0x0 and fails here, before the pixel reads
        // below, which need valid coordinates.
        QCOMPARE(icon.size(), QSize(size, size));
        // Drawn, not blank: the corner is transparent, the middle is not.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }

    void Validators_Accept_Them_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop-file-validate")
            << "desktop-file-validate" << QStringList {Installed("share/applications/" + m_id + ".desktop")};
        // --no-net keeps the result from depending on a connection; --strict makes milder findings
        // fail as well. Installed() can be used in this data function because the prefix is filled
        // before any test's data is asked for.
        QTest::newRow("appstreamcli validate")
            << "appstreamcli"
            << QStringList {"validate", "--no-net", "--strict",
                            Installed("share/metainfo/" + m_id + ".metainfo.xml")};
    }
    void Validators_Accept_Them()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        // A missing validator is a failure and not a skip, so the check cannot drop out unnoticed.
        QVERIFY2(!QStandardPaths::findExecutable(program).isEmpty(),
                 qPrintable(program + " is missing (scripts/bootstrap installs it)"));
        const Run run = Run_Program(program, arguments);
        // Logged on success too, so remarks that do not fail the test can still be read.
        qInfo("%s: %s", qPrintable(program), qPrintable(run.output.trimmed()));
        QVERIFY2(run.status == 0, qPrintable(run.output));
        // desktop-file-validate ends with 0 even when it only warns, so the exit code alone would
        // let warnings through.
        if (program == QLatin1String("desktop-file-validate"))
            QVERIFY2(run.output.trimmed().isEmpty(), qPrintable(run.output)); // no warnings either
    }

    // The values are compared as whole strings, so a change to the menu entry needs the same
    // change here. Exec names the program without a folder and takes a single file, %f.
    void Menu_Entry_Names_The_Program()
    {
        const auto entry = Desktop_Entry(Installed("share/applications/" + m_id + ".desktop"));
        QCOMPARE(entry.value("Name"), QStringLiteral("Kestrana"));
        QCOMPARE(entry.value("GenericName"), QStringLiteral("Video Cutter"));
        QCOMPARE(entry.value("Exec"), QStringLiteral("kestrana %f"));
        QCOMPARE(entry.value("Icon"), m_id);
        QCOMPARE(entry.value("Categories"), QStringLiteral("AudioVideo;Video;AudioVideoEditing;"));
    }

    // "Open With" offers Kestrana for every extension it opens.
    void Menu_Entry_Covers_Every_Openable_Extension()
    {
        const auto entry = Desktop_Entry(Installed("share/applications/" + m_id + ".desktop"));
        // The list ends with a semicolon, which would otherwise yield an empty last entry.
        const QStringList types = entry.value("MimeType").split(u';', Qt::SkipEmptyParts);
        QMimeDatabase database;
        // These two lines pin the order that the open panel relies on: the eighteen video
        // extensions come first, then the additional ones. Adding an extension means changing both
        // numbers.
        QCOMPARE(Video_Extensions().size(), 18);
        QCOMPARE(Open_Panel_Video_Extensions().mid(0, 18), Video_Extensions());
        int named = 0;
        // Beyond the eighteen, what recorders, the web, cameras and sound files are named.
        for (const QString &extension : Open_Panel_Video_Extensions() + Sound_Extensions()) {
            // The database goes by the name alone; no file is needed. It can return several types
            // for one extension, and it is enough if the menu entry lists one of them.
            const QList<QMimeType> known = database.mimeTypesForFileName(QStringLiteral("clip.") + extension);
            // m1v and m2v have no type by name in the shared database; the desktop types them by content.
            if (known.isEmpty())
                continue;
            ++named;
            // Names are compared literally: an alias or a parent type in the menu entry does not
            // count.
            bool covered = false;
            for (const QMimeType &type : known)
                covered = covered || types.contains(type.name());
            QVERIFY2(covered, qPrintable(extension));
        }
        // Extensions without a known type are skipped above, so with an empty MIME database the
        // loop would pass without checking anything. At least 32 must have been looked at.
        QVERIFY(named >= 16 + 16);
    }

    void Installed_Program_Finds_Its_Pages_And_Programs()
    {
        // Programs in ../libexec/kestrana/, and nothing on the PATH to fall back on.
        const QString libexec = Installed("libexec/kestrana");
        // mkpath also succeeds when the folder is already there, so it does not matter whether the
        // installation created it.
        QVERIFY(QDir().mkpath(libexec));
        for (const QString &name : {QStringLiteral("ffmpeg"), QStringLiteral("img2webp")}) {
            // QFile::copy does not overwrite, so an installed tool of that name has to go first.
            QFile::remove(libexec + u'/' + name);
            QVERIFY(QFile::copy(QStringLiteral(FAKE_TOOL_PATH), libexec + u'/' + name));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nothing creates this folder, so a search along the PATH finds nothing. The program
        // itself still starts, because it is given by its full path.
        environment.insert("PATH", m_prefix.filePath("empty"));
        const Run run = Run_Program(Installed("bin/kestrana"), {"--locations"}, environment);
        QCOMPARE(run.status, 0);
        // The whole output is compared, in order: the help page, the two tools, then whatever
        // Confinement_Line() gives on this machine. An additional line would fail the test.
        QCOMPARE(run.output.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList {"help: " + Installed("share/kestrana/help/index.html"),
                               "ffmpeg: " + libexec + "/ffmpeg", "img2webp: " + libexec + "/img2webp",
                               Confinement_Line()}));

        // The build-folder copy, by the same rules, finds the pages beside itself.
        const Run built = Run_Program(QStringLiteral(KESTRANA_PATH), {"--locations"});
        // Only the first line is checked. This run keeps the normal environment, so where the
        // tools are found depends on the machine.
        QVERIFY(built.output.startsWith("help: " + QDir(BUILD_DIR).filePath("help/index.html") + u'\n'));
    }

    // Started as from the menu, the installed copy gets through its start-up (work folder, programs,
    // window) and ends cleanly when asked.
    void Installed_Program_Starts_And_Ends()
    {
        // Declared before the process, so it is destroyed after it: even when a check fails, the
        // program is stopped before its home folder is removed.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Home, settings and documents all point into the temporary folder, which keeps the real
        // user's files out of the test. The offscreen platform lets the window open without a
        // display.
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_DOCUMENTS_DIR", home.filePath("Documents"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(Installed("bin/kestrana"), {});
        QVERIFY(program.waitForStarted(10000));
        QString log;
        // The expression is evaluated again and again until it holds. Each turn appends what has
        // arrived, because the sentence may be split between two reads.
        QTRY_VERIFY_WITH_TIMEOUT(
            (log += QString::fromLocal8Bit(program.readAll())).contains("Kestrana is ready"), 30000);
        // Start-up has to have created the work folder by the time it reports that it is ready.
        QVERIFY(QFileInfo(home.filePath("Documents/Kestrana")).isDir());
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        // A process killed by an unhandled SIGTERM would be reported as CrashExit. NormalExit with
        // code 0 shows that the program caught the signal and went through its own ending.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(Tst_Install)
#include "tst_install.moc"
