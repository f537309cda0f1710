/*
 * Keeps the export settings as one text value in an INI file, applies them to argument lists and
 * shows the dialog that edits them. The methods here that need the settings get them from
 * Our_Export_Settings, which reads the file on each call, so an accepted dialog counts from the
 * next call on without any notification.
 */
#include "app/AppDelegate.h"

#include "settings/Window_Export_Settings.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

namespace {
// Reading and writing share this key; under another name, settings saved earlier would no longer
// be found.
const char *const kExport_Settings_Key = "export/settings";
} // namespace

void AppDelegate::Add_Export_Settings_Action()
{
    auto *action = new QAction(QStringLiteral("Export Settings…"), window);
    action->setObjectName(QStringLiteral("actionExportSettings"));
    connect(action, &QAction::triggered, this, [this] { Show_Export_Settings(); });
    m_ui->menuFile->insertAction(m_ui->actionTrimAudio, action);
}

Export_Settings AppDelegate::Our_Export_Settings() const
{
    // Read each time from the settings file this copy keeps, so that a test's own file is the one read.
    const QSettings file(m_Remembered->File(), QSettings::IniFormat);
    // A damaged value needs no check here, since From_Text falls back to the defaults.
    return Export_Settings::From_Text(file.value(QLatin1String(kExport_Settings_Key)).toString());
}

void AppDelegate::Set_Export_Settings(const Export_Settings &settings)
{
    QSettings file(m_Remembered->File(), QSettings::IniFormat);
    file.setValue(QLatin1String(kExport_Settings_Key), settings.Text());
    file.sync();
}

// The settings are read for each argument list, so a change made between two runs already applies
// to the second.
QStringList AppDelegate::Our_Encoder_Arguments(const QStringList &arguments) const
{
    return With_Export_Settings(arguments, Our_Export_Settings());
}

QStringList AppDelegate::Our_Animation_Arguments(const QStringList &arguments) const
{
    return With_Animation_Settings(arguments, Our_Export_Settings());
}

// The sheet opens only after ffmpeg has answered or the time limit has passed. Without an ffmpeg
// path, or when the listing names no fitting encoder, Source is the one codec offered.
Task<> AppDelegate::Show_Export_Settings()
{
    // Only the codecs the ffmpeg in use can encode are offered.
    QList<Export_Settings::Codec> codecs {Export_Settings::Codec::Source};
    if (!sffmpegPath.isEmpty()) {
        const QStringList arguments {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")};
        const Captured_Result listed = co_await Captured_Async(sffmpegPath, arguments, i_Probe_Time_Limit_Ms);
        for (const auto codec :
             {Export_Settings::Codec::H264, Export_Settings::Codec::H265, Export_Settings::Codec::Av1}) {
            if (!Available_Encoder(codec, listed.text).isEmpty())
                codecs << codec;
        }
    }
    auto *sheet = new Window_Export_Settings(Our_Export_Settings(), codecs, window);
    connect(sheet, &QDialog::accepted, this, [this, sheet] { Set_Export_Settings(sheet->Settings()); });
    // deleteLater waits for the event loop, so the sheet still exists while the accepted handler
    // reads its fields. Cancel ends here as well, with nothing saved.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    Begin_Sheet(sheet);
}
