/*
 * Checks on real temporary files how exported files are moved, which destinations are refused and
 * what the user is asked before a replacement. Each slot ending in _data fills a table, and the
 * slot of the same name then runs once per row. The folder in home outlives the rows, so a later
 * row finds what an earlier one left there, while the destination folders are made anew for each
 * row. Rows that need a second file system use /dev/shm and are skipped where it is missing or is
 * the same device.
 */
#include "app/Destinations.h"
#include "app/Files.h"
#include "export/Export_Plan.h"
#include "stills/Stills_Plan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {
// Replaces what the file held, since WriteOnly truncates. A failed QVERIFY leaves this helper
// alone: the failure is recorded, but the calling test goes on.
void Write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A missing file and an empty one both give an empty array, so the tests write non-empty contents:
// a match then also proves that the file exists.
QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compares device numbers. A path that cannot be examined gives false, so a system without
// /dev/shm skips the row instead of failing it.
bool Other_File_System(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(qPrintable(a), &sa) == 0 && ::stat(qPrintable(b), &sb) == 0 && sa.st_dev != sb.st_dev;
}
} // namespace

// Where an export may put the user's files, and how it moves them there.
class Tst_Files : public QObject
{
    Q_OBJECT
private slots:
    void Move_Across_File_Systems_Keeps_Neighbours_data();
    void Move_Across_File_Systems_Keeps_Neighbours();
    void Move_Never_Replaces_Unasked_data();
    void Move_Never_Replaces_Unasked();
    void Inside_Folder_data();
    void Inside_Folder();
    void Folder_Destination_data();
    void Folder_Destination();
    void Names_Asked_About();

private:
    // Made once for the test object, not for each row, and deleted with its contents at the end.
    QTemporaryDir home;
};

void Tst_Files::Move_Across_File_Systems_Keeps_Neighbours_data()
{
    QTest::addColumn<bool>("destination_exists");
    QTest::newRow("new destination") << false;
    QTest::newRow("replaced destination") << true;
}

void Tst_Files::Move_Across_File_Systems_Keeps_Neighbours()
{
    QFETCH(bool, destination_exists);
    if (!Other_File_System(home.path(), QStringLiteral("/dev/shm")))
        QSKIP("no second file system to move to");
    // The X's become a unique name. The folder goes when the slot returns, also when a failed
    // check returns early.
    QTemporaryDir other(QStringLiteral("/dev/shm/kestrana-test-XXXXXX"));
    const QString from = home.filePath(QStringLiteral("output.mp4"));
    const QString to = other.filePath(QStringLiteral("x.mp4"));
    Write(from, "joined video");
    // A download in progress keeps this name; it is the user's.
    Write(to + QStringLiteral(".part"), "the user's download");
    if (destination_exists)
        Write(to, "old");
    QString error;
    // Without a fourth argument an existing destination is replaced: in the second row "old" must
    // become "joined video".
    QVERIFY2(Move_File(from, to, &error), qPrintable(error));
    QCOMPARE(Read(to), QByteArray("joined video"));
    QCOMPARE(Read(to + QStringLiteral(".part")), QByteArray("the user's download"));
    QVERIFY(!QFile::exists(from));
    // Hidden files are listed too, so a temporary copy left behind under a dotted name would show.
    // The names come sorted, which is why x.mp4 stands before x.mp4.part.
    QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList {QStringLiteral("x.mp4"), QStringLiteral("x.mp4.part")}));
}

void Tst_Files::Move_Never_Replaces_Unasked_data()
{
    QTest::addColumn<bool>("other_file_system");
    QTest::newRow("same file system") << false;
    QTest::newRow("across file systems") << true;
}

void Tst_Files::Move_Never_Replaces_Unasked()
{
    QFETCH(bool, other_file_system);
    if (other_file_system && !Other_File_System(home.path(), QStringLiteral("/dev/shm")))
        QSKIP("no second file system to move to");
    // The parent folder selects the case: a folder inside home is on the source's own file system,
    // one in /dev/shm is on another.
    QTemporaryDir other(other_file_system ? QStringLiteral("/dev/shm/kestrana-test-XXXXXX")
                                          : home.filePath(QStringLiteral("dest-XXXXXX")));
    const QString from = home.filePath(QStringLiteral("segment_1.mp4"));
    const QString to = other.filePath(QStringLiteral("segment_1.mp4"));
    Write(from, "cut");
    // Saved by someone else after the folder was chosen.
    Write(to, "the user's");
    QString error;
    // The false forbids replacing. The refusal must hold on both file systems, since a move across
    // devices cannot be a plain rename.
    QVERIFY(!Move_File(from, to, &error, false));
    QVERIFY2(error.contains(QLatin1String("was not replaced")), qPrintable(error));
    QCOMPARE(Read(to), QByteArray("the user's"));
    // A refused move must leave the source whole, or the cut would be lost.
    QCOMPARE(Read(from), QByteArray("cut"));
    QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList {QStringLiteral("segment_1.mp4")});
    // Without a file there it moves as before.
    QFile::remove(to);
    // The same source is used again, which works because the refusal above left it in place. The
    // false forbids replacing, not moving.
    QVERIFY2(Move_File(from, to, &error, false), qPrintable(error));
    QCOMPARE(Read(to), QByteArray("cut"));
    QVERIFY(!QFile::exists(from));
}

void Tst_Files::Inside_Folder_data()
{
    QTest::addColumn<QString>("path"); // relative to the home folder
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    QTest::newRow("the folder itself") << "Documents/Kestrana"
                                       << "Documents/Kestrana" << true;
    QTest::newRow("a file in it, not yet there") << "Documents/Kestrana/output.mp4"
                                                 << "Documents/Kestrana" << true;
    QTest::newRow("a subfolder of another copy") << "Documents/Kestrana/4242/new/x.mp4"
                                                 << "Documents/Kestrana" << true;
    // The link resolves to the work folder although x.mp4 does not exist, so resolving cannot
    // depend on the whole path being there.
    QTest::newRow("through a link to it") << "link-to-work/x.mp4"
                                          << "Documents/Kestrana" << true;
    // This path means Documents/x.mp4. Comparing the beginnings of the texts would wrongly find it
    // inside.
    QTest::newRow("dot-dot back out") << "Documents/Kestrana/../x.mp4"
                                      << "Documents/Kestrana" << false;
    // "Documents/Kestrana2" begins with "Documents/Kestrana", so a match has to end at a folder
    // boundary.
    QTest::newRow("a sibling sharing the prefix") << "Documents/Kestrana2/x.mp4"
                                                  << "Documents/Kestrana" << false;
    QTest::newRow("the parent") << "Documents"
                                << "Documents/Kestrana" << false;
}

void Tst_Files::Inside_Folder()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    // Runs again for each row in the same home. mkpath succeeds on a folder that exists; linking a
    // second time fails, which does no harm because the first link still stands.
    QDir().mkpath(home.filePath(QStringLiteral("Documents/Kestrana")));
    QDir().mkpath(home.filePath(QStringLiteral("Documents/Kestrana2")));
    QFile::link(home.filePath(QStringLiteral("Documents/Kestrana")),
                home.filePath(QStringLiteral("link-to-work")));
    QCOMPARE(Path_Inside_Folder(home.filePath(path), home.filePath(folder)), inside);
}

void Tst_Files::Folder_Destination_data()
{
    QTest::addColumn<QStringList>("present"); // entries in the chosen folder; a trailing '/' makes a folder
    QTest::addColumn<QString>("edited"); // name of the edited video in the chosen folder, or empty
    QTest::addColumn<bool>("work_folder");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("replaced");
    const QStringList none;
    QTest::newRow("empty folder") << none << QString() << false << QString() << none;
    // Three segments are planned, so segment_10.mp4 is not among their names and is not listed as
    // replaced.
    QTest::newRow("unrelated files stay")
        << QStringList {"notes.txt", "segment_10.mp4"} << QString() << false << QString() << none;
    // The list follows the order of the planned names, not the order in which the files were made.
    QTest::newRow("earlier run listed in order")
        << QStringList {"segment_3.mp4", "segment_1.mp4"} << QString() << false << QString()
        << QStringList {"segment_1.mp4", "segment_3.mp4"};
    // segment_1.mp4 would be replaced as well, but a refusal leaves the list of replaced files
    // empty.
    QTest::newRow("edited video among the names is refused")
        << QStringList {"segment_1.mp4", "segment_2.mp4"} << QStringLiteral("segment_2.mp4") << false
        << QStringLiteral("The video you are editing would be replaced.") << none;
    QTest::newRow("edited video elsewhere in the folder is fine")
        << QStringList {"segment_1.mp4", "film.mp4"} << QStringLiteral("film.mp4") << false << QString()
        << QStringList {"segment_1.mp4"};
    QTest::newRow("a folder of that name is refused") << QStringList {"segment_2.mp4/"} << QString() << false
                                                      << QStringLiteral("A folder is in the way.") << none;
    QTest::newRow("work folder is refused before anything else")
        << QStringList {"segment_1.mp4"} << QString() << true
        << QStringLiteral("Your files cannot be saved in Kestrana's work folder.") << none;
}

void Tst_Files::Folder_Destination()
{
    QFETCH(QStringList, present);
    QFETCH(QString, edited);
    QFETCH(bool, work_folder);
    QFETCH(QString, refusal);
    QFETCH(QStringList, replaced);
    // A new folder for each row, so entries of one row cannot count as present in the next.
    QTemporaryDir folder;
    for (const QString &entry : present) {
        if (entry.endsWith(u'/'))
            QDir().mkpath(folder.filePath(entry));
        else
            Write(folder.filePath(entry), "x");
    }
    const QStringList names = Segment_File_Names(3, 1, QStringLiteral("mp4"));
    QCOMPARE(names, (QStringList {"segment_1.mp4", "segment_2.mp4", "segment_3.mp4"}));
    // The edited video is named the way it was opened: through a link, as the user may have.
    QTemporaryDir elsewhere;
    // other.mp4 is never created: an edited path that leads to no file must not cause a refusal.
    QStringList edited_files = {elsewhere.filePath(QStringLiteral("other.mp4"))};
    if (!edited.isEmpty()) {
        // The link is called opened.mp4 and lies in another folder, so neither name nor path
        // matches a planned file. It is recognised by what it points to.
        QVERIFY(QFile::link(folder.filePath(edited), elsewhere.filePath(QStringLiteral("opened.mp4"))));
        edited_files << elsewhere.filePath(QStringLiteral("opened.mp4"));
    }
    const Destination_Check check = Check_Folder_Destination(folder.path(), names, work_folder, edited_files);
    QCOMPARE(check.refusal, refusal);
    // The detail is present exactly when there is a refusal.
    QCOMPARE(check.refusal_detail.isEmpty(), refusal.isEmpty());
    QCOMPARE(check.replaced, replaced);
}

void Tst_Files::Names_Asked_About()
{
    QCOMPARE(Replace_Question(1), QStringLiteral("Replace 1 existing file?"));
    QCOMPARE(Replace_Question(3), QStringLiteral("Replace 3 existing files?"));
    QStringList many;
    // Twelve names pass the limit of ten: f1 to f10 are listed, and f11 and f12 become "and 2
    // more".
    for (int k = 1; k <= 12; ++k)
        many << QStringLiteral("f%1").arg(k);
    const QString detail = Replace_Detail(QStringLiteral("/d"), many);
    QVERIFY(detail.contains(QLatin1String("f10\nand 2 more")));
    QVERIFY(!detail.contains(QLatin1String("f11")));
    // Frame numbers are padded to eight digits and start at 1. With true, output.webp follows the
    // frames; with false it is left out.
    QCOMPARE(Frame_Series_File_Names(2, true),
             (QStringList {"frame00000001.png", "frame00000002.png", "output.webp"}));
    QCOMPARE(Frame_Series_File_Names(1, false), QStringList {"frame00000001.png"});
}

QTEST_MAIN(Tst_Files)
#include "tst_files.moc"
