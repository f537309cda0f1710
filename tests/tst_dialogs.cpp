// The real Qt panels behind the Dialogs seam, driven as a user types into them.
#include "app/Qt_Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
// Runs `act` on the first modal window of kind T, as soon as it is up.
template<typename T> void When_Modal(const std::function<void(QWidget *)> &act)
{
    // Polls every 20 ms, because this is called before the window exists: the blocking call that
    // follows runs the event loop in which the timer fires.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget *modal = QApplication::activeModalWidget();
        // Keeps polling while no modal window is up or one of another kind is on top; the cast of
        // a null widget is null too.
        if (!qobject_cast<T *>(modal) || !modal->isVisible())
            return;
        // Stopped before `act` runs, since `act` may open a further modal window whose event loop
        // would let the timer fire again. The deletion is deferred because the timer's own slot is
        // still running.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// Types `text` into the name field of the file panel and presses its Save button.
void Type_Name_And_Save(QWidget *panel, const QString &text)
{
    // Looked up by the object name inside Qt's widget file panel. A failed QVERIFY leaves only
    // this function, not the test that armed it.
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(text);
    auto *buttons = panel->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    buttons->button(QDialogButtonBox::Save)->click();
}
} // namespace

class Tst_Dialogs : public QObject
{
    Q_OBJECT

private slots:
    void saveName_isTakenAsTyped_data();
    void saveName_isTakenAsTyped();
    void saveOverExistingLiteralName_asksFirst_data();
    void saveOverExistingLiteralName_asksFirst();
};

void Tst_Dialogs::saveName_isTakenAsTyped_data()
{
    // Each row is run as a separate test by the slot of the same name without `_data`.
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("plain.mp4");
    // The widget panel reads "…" as a list of names: this one used to come back as "d" in the panel's folder.
    QTest::newRow("double quotes") << QStringLiteral("-t %d %% 'q' \"d\" x.mp4");
    QTest::newRow("one double quote") << QStringLiteral("12\" vinyl.mp4");
    QTest::newRow("quotes round the whole name") << QStringLiteral("\"quoted\".mp4");
}

void Tst_Dialogs::saveName_isTakenAsTyped()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The full path is typed, so the result does not depend on the folder the panel shows.
    const QString typed = folder.filePath(name);
    When_Modal<QFileDialog>([typed](QWidget *panel) { Type_Name_And_Save(panel, typed); });
    Qt_Dialogs dialogs;
    QCOMPARE(dialogs.Save_Path(QStringLiteral("Save"), folder.filePath(QStringLiteral("output.mp4"))), typed);
}

void Tst_Dialogs::saveOverExistingLiteralName_asksFirst_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("replace");
    QTest::newRow("quoted name, replace") << QStringLiteral("a \"b\".mp4") << true;
    QTest::newRow("quoted name, keep, then cancel the panel") << QStringLiteral("a \"b\".mp4") << false;
    QTest::newRow("plain name, replace") << QStringLiteral("plain.mp4") << true;
    QTest::newRow("plain name, keep, then cancel the panel") << QStringLiteral("plain.mp4") << false;
}

void Tst_Dialogs::saveOverExistingLiteralName_asksFirst()
{
    QFETCH(QString, name);
    QFETCH(bool, replace);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString typed = folder.filePath(name);
    QFile existing(typed);
    // Leaves an empty file behind, which is enough for the name to be taken already.
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    QString asked;
    // The question's handler is armed before Save is pressed, because that press brings the
    // question up. `asked` is captured by reference and is read after Save_Path has returned.
    When_Modal<QFileDialog>([&, typed, replace](QWidget *panel) {
        When_Modal<QMessageBox>([&, replace](QWidget *question) {
            auto *box = qobject_cast<QMessageBox *>(question);
            QVERIFY(box);
            asked = box->text();
            if (replace) {
                box->button(QMessageBox::Yes)->click();
                return;
            }
            // After No the panel is still open and Save_Path still waits, so another handler has
            // to cancel it.
            box->button(QMessageBox::No)->click();
            // The panel comes back: leave it.
            When_Modal<QFileDialog>([](QWidget *again) { qobject_cast<QDialog *>(again)->reject(); });
        });
        Type_Name_And_Save(panel, typed);
    });
    Qt_Dialogs dialogs;
    const QString chosen =
        dialogs.Save_Path(QStringLiteral("Save"), folder.filePath(QStringLiteral("output.mp4")));
    // If no question came up, `asked` is still empty and this fails, even when the returned path
    // is right.
    QVERIFY2(asked.contains(name), qPrintable(asked));
    QCOMPARE(chosen, replace ? typed : QString());
}

QTEST_MAIN(Tst_Dialogs)
#include "tst_dialogs.moc"
