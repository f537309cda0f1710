// Help inside the program: the keys, the About box.
#include "AppDelegate.h"

#include "app/Help_Pages.h"
#include "app/Help_Text.h"
#include "tools/Job.h"
#include "tools/Process_Box.h"
#include "tools/Programs.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QFile>
#include <QMenu>

// Must run before Give_Mnemonics, which marks only the items present at that moment; the texts
// here therefore carry no ampersand.
void AppDelegate::Add_Help_Actions()
{
    QMenu *help = m_ui->menuHelp;
    // With fewer than two entries this is null, and insertAction then appends.
    QAction *first = help->actions().value(1); // after the help page
    auto *keys = new QAction(QStringLiteral("Keyboard Shortcuts"), window);
    keys->setObjectName(QStringLiteral("actionKeyboardShortcuts"));
    connect(keys, &QAction::triggered, this, &AppDelegate::Show_Keyboard_Shortcuts);
    help->insertAction(first, keys);
    help->addSeparator();
    auto *about = new QAction(QStringLiteral("About Kestrana"), window);
    about->setObjectName(QStringLiteral("actionAbout"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &AppDelegate::Show_About);
    help->addAction(about);
}

// The table is taken from the help page itself, so the keys are written down in one place. A page
// that cannot be opened and one that yields no table both end in the fallback text.
void AppDelegate::Show_Keyboard_Shortcuts()
{
    QFile page(Help_Pages::Page_Url(Help_Pages::Home, s_Application_Dir).toLocalFile());
    QString table = page.open(QIODevice::ReadOnly) ? Keys_Table_Html(QString::fromUtf8(page.readAll())) : QString();
    if (table.isEmpty())
        table = QStringLiteral("<p>The table of keys is in the help page %1, which could not be read.</p>")
                    .arg(page.fileName().toHtmlEscaped());
    dialogs().Show_Text(QStringLiteral("Keyboard Shortcuts"), table);
}

void AppDelegate::Show_About()
{
    const QString ffmpeg = Program_Is_Present(sffmpegPath) ? sffmpegPath : QString();
    // Captures by value, because the job finishes after this method has returned.
    const auto tell = [this, ffmpeg](const QString &version) {
        dialogs().Alert(QStringLiteral("Kestrana"),
                        About_Text(QStringLiteral(KESTRANA_VERSION), ffmpeg, version, Confinement_Line()),
                        {QStringLiteral("Close")});
    };
    if (ffmpeg.isEmpty())
        return tell(QString());
    // Its version is asked of the ffmpeg itself, off the window's thread.
    auto *job = new Job(this);
    Job_Step step;
    step.name = QStringLiteral("Reading the version of ffmpeg");
    step.program = ffmpeg;
    step.arguments = {QStringLiteral("-version")};
    // The output must be captured, as the version is read from it; the limit below is ten seconds.
    step.capture = true;
    step.time_limit_ms = 10000;
    job->Add(step);
    connect(job, &Job::Finished, this, [job, tell] {
        // deleteLater rather than delete, since the job is still emitting its signal and its
        // result is read on the next line. If no run was recorded, value(0) supplies an empty one.
        job->deleteLater();
        tell(Ffmpeg_Version(job->Result().runs.value(0).output));
    });
    // Started only after the connection is made, so the finish cannot be missed.
    job->Start();
}
