/*
 * Puts the program's questions and messages on screen with Qt widgets and turns the answers into
 * plain values. The open, save and folder panels start where Start_Folder says and hand the
 * accepted folder to Remember, which writes it out at once. Alerts answer with the index of a
 * button; a cancelled panel gives an empty string or list, a cancelled text question no value. The
 * calls block until the user answers, except Show_Text, whose window stays open on its own, and
 * Open_Url.
 */
#include "Qt_Dialogs.h"

#include "media/Media_Names.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

// The warning level keeps the trace lines, which are logged as info, silent until a logging rule
// turns the category on.
Q_LOGGING_CATEGORY(lcTrace, "kestrana.trace", QtWarningMsg)

namespace {
// The icon follows from the wording: exactly "Success" gives Information, and a text ending in "?"
// gives Question only if there is a choice of at least two buttons. Rewording an alert can
// therefore change its icon.
QMessageBox::Icon Alert_Icon(const QString &message, const QStringList &buttons)
{
    if (message == QLatin1String("Success"))
        return QMessageBox::Information;
    if (message.endsWith(u'?') && buttons.size() > 1)
        return QMessageBox::Question;
    return QMessageBox::Warning;
}
} // namespace

int Qt_Dialogs::Alert(const QString &message, const QString &informative, const QStringList &buttons)
{
    return Alert_With_Details(message, informative, QString(), buttons);
}

int Qt_Dialogs::Alert_With_Details(const QString &message, const QString &informative, const QString &details,
                                   const QStringList &buttons)
{
    QMessageBox box(m_parent);
    // A detailed text makes the box add a button of its own to unfold it. That button is not in
    // `added`, and pressing it does not close the box.
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.setWindowTitle(QStringLiteral("Kestrana"));
    box.setIcon(Alert_Icon(message, buttons));
    // As plain text, a "<" or "&" in a file name or tool message is shown as it is, not read as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(informative);
    // The box wraps its texts at a narrow width, which breaks file names and ffmpeg's lines apart: make
    // it as wide as the longest line (within reason), so that only long prose wraps. The box never grows
    // past its own limit (the screen less 480, at most 1000), so a wider label would run past its edge.
    const QRect screen =
        m_parent && m_parent->screen() ? m_parent->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // On a screen 1280 wide the box limit is 800 and a label gets at most 680, the least of 853
    // and 800 - 120. At 1920 the limit is 1000 and the label gets up to 880. The floor of 300
    // applies on very small screens.
    const int box_limit = screen.width() <= 1024 ? screen.width() : qMin(screen.width() - 480, 1000);
    const int widest = qMax(300, qMin(screen.width() * 2 / 3, box_limit - 120));
    // These are the names Qt itself gives the labels inside a message box. The second label is
    // there only when there is an informative text, and a label that is not found just keeps its
    // usual width.
    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto *label = box.findChild<QLabel *>(QLatin1String(name));
        if (!label)
            continue;
        label->setWordWrap(true);
        int longest = 0;
        // Each label is measured in its own font, as the two may differ. With a limit of 680, a
        // longest line of 400 gives a width of 408, while one of 900 gives 680 and wraps.
        for (const QString &line : label->text().split(u'\n'))
            longest = qMax(longest, label->fontMetrics().horizontalAdvance(line));
        label->setMinimumWidth(qMin(longest + 8, widest));
    }
    qCInfo(lcTrace, "alert: %s", qPrintable(message));
    QList<QAbstractButton *> added;
    // Qt orders the buttons on screen by role and platform, so `added` keeps them in the caller's
    // order to find the index later. The first is the accepting one and also the default for
    // Enter.
    for (int i = 0; i < buttons.size(); ++i)
        added << box.addButton(buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (!added.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(added.first()));
    box.exec();
    const int index = added.indexOf(box.clickedButton());
    // A box closed by none of the listed buttons counts as the last one, so the last should be the
    // harmless choice. With an empty list Qt shows its own OK button and the result is -1.
    return index < 0 ? int(buttons.size()) - 1 : index;
}

QString Qt_Dialogs::Start_Folder(Remembered::Folder_Kind kind) const
{
    return m_memory ? m_memory->Last_Folder(kind) : QString();
}

void Qt_Dialogs::Remember(Remembered::Folder_Kind kind, const QString &folder)
{
    // A cancelled panel arrives here with an empty folder and must not wipe the one remembered
    // before.
    if (!m_memory || folder.isEmpty())
        return;
    m_memory->Set_Last_Folder(kind, folder);
    m_memory->Save();
}

namespace {
// Qt's own panel reads double quotes in the name field as a list of quoted names ("a" "b") and returns
// only what stands between them, so `12" vinyl.mp4` came back as ` vinyl.mp4`. A save has one name:
// take the field as typed.
QString Typed_Save_Path(const QFileDialog &panel)
{
    // This is the object name of the name field in Qt's own panel; where no such field is found,
    // the selected files are used. An absolute path typed into the field stays as typed, a bare
    // name is put in the folder shown.
    const auto *name = panel.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (name && name->text().contains(u'"'))
        return panel.directory().absoluteFilePath(name->text());
    // value(0) gives an empty string for an empty list, which makes Save_Path ask again.
    return panel.selectedFiles().value(0);
}
} // namespace

QString Qt_Dialogs::Save_Path(const QString &title, const QString &initial_path)
{
    QString start = initial_path;
    // A bare name goes into the last save folder, else Movies, else home: "clip.mp4" with "/v/out"
    // remembered starts as "/v/out/clip.mp4". An absolute path brings its own folder, and the
    // memory is not asked.
    if (QFileInfo(initial_path).isRelative()) {
        QString folder = Start_Folder(Remembered::Folder_Kind::Save_Panel);
        if (folder.isEmpty()) {
            // Qt names this folder whether or not it exists, hence the check before it is used.
            const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
            folder = QFileInfo::exists(movies) ? movies : QDir::homePath();
        }
        start = QDir(folder).filePath(initial_path);
    }
    QFileDialog panel(m_parent, title);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    // The replace question is asked below, about the name as typed.
    panel.setOption(QFileDialog::DontConfirmOverwrite);
    panel.setDirectory(QFileInfo(start).absolutePath());
    panel.selectFile(QFileInfo(start).fileName());
    QString path;
    // The same panel is shown again after an empty name or a refused replacement, so the user
    // continues from the folder and name already entered. The loop ends with a cancel, a new name
    // or a confirmed replacement.
    for (;;) {
        if (panel.exec() != QDialog::Accepted)
            return QString();
        path = Typed_Save_Path(panel);
        if (path.isEmpty())
            continue;
        if (!QFileInfo::exists(path))
            break;
        QMessageBox question(
            QMessageBox::Warning, title,
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
            QMessageBox::Yes | QMessageBox::No, m_parent);
        // Pressing Enter out of habit must not replace a file.
        question.setDefaultButton(QMessageBox::No);
        if (question.exec() == QMessageBox::Yes)
            break;
    }
    Remember(Remembered::Folder_Kind::Save_Panel, QFileInfo(path).absolutePath());
    return path;
}

QString Qt_Dialogs::Choose_Folder(const QString &message)
{
    const QString chosen = QFileDialog::getExistingDirectory(
        m_parent, message, Start_Folder(Remembered::Folder_Kind::Folder_Chooser));
    Remember(Remembered::Folder_Kind::Folder_Chooser, chosen);
    return chosen;
}

QString Qt_Dialogs::Choose_Folder_From(const QString &message, const QString &start)
{
    const QString chosen = QFileDialog::getExistingDirectory(m_parent, message, start);
    // The start comes from the caller here, but the choice is still remembered, so the next
    // Choose_Folder begins there.
    Remember(Remembered::Folder_Kind::Folder_Chooser, chosen);
    return chosen;
}

QStringList Qt_Dialogs::Open_Files(const QStringList &extensions, bool multiple)
{
    const QString filter = Open_Panel_Filters(extensions).join(QStringLiteral(";;"));
    const QString start = Start_Folder(Remembered::Folder_Kind::Open_Panel);
    QStringList chosen;
    if (multiple) {
        chosen = QFileDialog::getOpenFileNames(m_parent, QString(), start, filter);
    } else if (const QString one = QFileDialog::getOpenFileName(m_parent, QString(), start, filter);
               !one.isEmpty()) {
        chosen << one;
    }
    // The first file's folder stands for the whole selection.
    if (!chosen.isEmpty())
        Remember(Remembered::Folder_Kind::Open_Panel, QFileInfo(chosen.first()).absolutePath());
    return chosen;
}

bool Qt_Dialogs::Open_Url(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void Qt_Dialogs::Show_Text(const QString &title, const QString &html)
{
    // One window per title, raised again when asked again; it stays open beside the main window.
    for (QWidget *open : QApplication::topLevelWidgets()) {
        // The object name tells these windows from other dialogs that happen to have the same
        // title. A closed one deletes itself and is then no longer found.
        if (auto *shown = qobject_cast<QDialog *>(open);
            shown && shown->objectName() == QStringLiteral("textWindow") && shown->windowTitle() == title) {
            // The browser is used without a null check, so the name "textWindow" must be given
            // only to windows that hold one, like those built below.
            shown->findChild<QTextBrowser *>()->setHtml(html);
            shown->show();
            shown->raise();
            shown->activateWindow();
            return;
        }
    }
    auto *window = new QDialog(m_parent);
    window->setObjectName(QStringLiteral("textWindow"));
    // Nothing keeps a pointer to the window, so it has to free itself, and its child widgets with
    // it, when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto *layout = new QVBoxLayout(window);
    auto *text = new QTextBrowser(window);
    text->setOpenExternalLinks(true);
    text->setHtml(html);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    // The Close button has the reject role, so a click on it arrives as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    window->resize(640, 560);
    window->show();
}

std::optional<QString> Qt_Dialogs::Ask_Text(const QString &title, const QString &label)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, title, label, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> Qt_Dialogs::Ask_Text_Filled(const QString &title, const QString &label, const QString &text)
{
    // QInputDialog selects its initial text, so that typing replaces it.
    bool ok = false;
    const QString typed = QInputDialog::getText(m_parent, title, label, QLineEdit::Normal, text, &ok);
    if (!ok)
        return std::nullopt;
    return typed;
}
