/*
 * Checks how the libraries a file needs are found and how they are put in order. Needed_Libraries
 * is run on this test's own program and compared with readelf, then on files that are not
 * libraries. Leaves_First gets small graphs through a function that returns the needs of one name,
 * so ordering is tested without real libraries.
 */
#include "media/Library_Needs.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class Tst_Library_Needs : public QObject
{
    Q_OBJECT
private slots:
    void Needs_Are_Those_The_Loader_Reads();
    void Not_A_Library_Needs_Nothing_data();
    void Not_A_Library_Needs_Nothing();
    void Each_Library_Comes_After_What_It_Needs_data();
    void Each_Library_Comes_After_What_It_Needs();
};

// This test's own program, against readelf's reading of its dynamic section.
void Tst_Library_Needs::Needs_Are_Those_The_Loader_Reads()
{
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty())
        QSKIP("readelf is not installed");
    const QString file = QCoreApplication::applicationFilePath();
    QProcess dump;
    dump.start(readelf, {QStringLiteral("-d"), file});
    QVERIFY(dump.waitForFinished(10000));
    QStringList expected;
    // Takes the name in square brackets from lines such as "(NEEDED) Shared library: [libc.so.6]";
    // other dynamic entries do not match.
    const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
    for (const QString &line : QString::fromLocal8Bit(dump.readAllStandardOutput()).split(u'\n')) {
        if (const QRegularExpressionMatch match = needed.match(line); match.hasMatch())
            expected << match.captured(1);
    }
    // Proves that the pattern matched at all; otherwise two empty lists would pass as equal. The
    // comparison after it also covers the order of the names.
    QVERIFY(expected.contains(QStringLiteral("libc.so.6")));
    QCOMPARE(Needed_Libraries(file), expected);
}

void Tst_Library_Needs::Not_A_Library_Needs_Nothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("not a library\n");
    QTest::newRow("empty") << QByteArray();
    // The literal is split because the hex escape would otherwise take the E as another digit. The
    // length is 1 + 3 + 3 = 7 bytes, which ends inside the header.
    QTest::newRow("an ELF header cut short") << QByteArray("\x7f"
                                                           "ELF\x02\x01\x01",
                                                           7);
}

void Tst_Library_Needs::Not_A_Library_Needs_Nothing()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("libfake.so.1")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered bytes before the file is read by name.
    file.close();
    QCOMPARE(Needed_Libraries(file.fileName()), QStringList());
    QCOMPARE(Needed_Libraries(folder.filePath(QStringLiteral("missing.so"))), QStringList());
}

void Tst_Library_Needs::Each_Library_Comes_After_What_It_Needs_data()
{
    QTest::addColumn<QStringList>("graph"); // "a:b,c" = a needs b and c
    QTest::addColumn<QStringList>("order");
    QTest::newRow("needs nothing") << QStringList {QStringLiteral("a:")} << QStringList {QStringLiteral("a")};
    QTest::newRow("a chain") << QStringList {QStringLiteral("a:b"), QStringLiteral("b:c"),
                                             QStringLiteral("c:")}
                             << QStringList {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
    // a leads to b and b to d, giving d, b. Then c finds d already listed and adds only itself,
    // and a comes last.
    QTest::newRow("shared below, once")
        << QStringList {QStringLiteral("a:b,c"), QStringLiteral("b:d"), QStringLiteral("c:d"),
                        QStringLiteral("d:")}
        << QStringList {QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")};
    // b needs a, but a is already being visited, so that step is passed over instead of looping: b
    // is listed, then a.
    QTest::newRow("a cycle is cut where it closes")
        << QStringList {QStringLiteral("a:b"), QStringLiteral("b:a")}
        << QStringList {QStringLiteral("b"), QStringLiteral("a")};
}

void Tst_Library_Needs::Each_Library_Comes_After_What_It_Needs()
{
    QFETCH(QStringList, graph);
    QFETCH(QStringList, order);
    QMap<QString, QStringList> needs;
    // Empty parts are skipped so that "a:" means no needs rather than one need with an empty name.
    for (const QString &line : std::as_const(graph))
        needs.insert(line.section(u':', 0, 0), line.section(u':', 1).split(u',', Qt::SkipEmptyParts));
    QCOMPARE(Leaves_First(QStringLiteral("a"), [&](const QString &library) { return needs.value(library); }),
             order);
}

// No windows are used, but applicationFilePath needs a core application object.
QTEST_GUILESS_MAIN(Tst_Library_Needs)
#include "tst_library_needs.moc"
