/*
 * Stores folders, recent videos, volume and window layout in one INI file through QSettings. Open
 * rejects a file that is unreadable or not text and goes on with empty settings. Folders, recent
 * videos and volume are checked as they are read, and a bad value is logged and gives way to a
 * default; the window's bytes pass through unchecked. Setters only hand values to QSettings, so
 * callers use Save to write them out and learn whether that worked.
 */
#include "Remembered.h"

#include "app/Recent_Videos.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// These keys are the stored format: renaming one would make the program forget the folder already
// saved under it.
QString Folder_Key(Remembered::Folder_Kind kind)
{
    switch (kind) {
    case Remembered::Folder_Kind::Open_Panel:
        return QStringLiteral("folders/open");
    case Remembered::Folder_Kind::Save_Panel:
        return QStringLiteral("folders/save");
    case Remembered::Folder_Kind::Folder_Chooser:
        return QStringLiteral("folders/choose");
    case Remembered::Folder_Kind::Asked_First:
        return QStringLiteral("folders/asked-first");
    }
    return QString();
}

// Only logs; the caller has to supply the default itself.
void Ignore(const QString &file, const QString &what)
{
    qWarning("Settings %s: %s is ignored; the default applies.", qPrintable(file), qPrintable(what));
}

// The settings reader takes almost anything; a file with NUL bytes or broken UTF-8 is not ours.
bool Looks_Like_Text(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // nothing there yet
    // At most the first 1048576 bytes are examined, which bounds the work on a huge file.
    const QByteArray bytes = file.read(1 << 20);
    if (bytes.contains('\0'))
        return false;
    // The decoded text is not needed, but the decoding has to run before hasError can tell
    // anything.
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

Remembered::Remembered(const QString &file)
{
    Open(file);
}

void Remembered::Open(const QString &file)
{
    m_file = file;
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    const QFileInfo info(file);
    // A file that does not exist yet passes both tests, so a first run starts without a warning.
    if (info.exists() && (!info.isFile() || !info.isReadable())) {
        Ignore(file, QStringLiteral("the file, which cannot be read,"));
        // Once cleared, lookups find nothing and the getters fall back as they do on a first run.
        m_settings->clear();
    } else if (m_settings->status() != QSettings::NoError || !Looks_Like_Text(file)) {
        Ignore(file, QStringLiteral("the file, which is not a settings file,"));
        m_settings->clear();
    }
}

Remembered::~Remembered() = default;

QString Remembered::Default_File()
{
    // On a usual Linux desktop this is Kestrana/Kestrana.conf under ~/.config.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Kestrana/Kestrana.conf"));
}

QString Remembered::Last_Folder(Folder_Kind kind) const
{
    const QVariant value = m_settings->value(Folder_Key(kind));
    if (!value.isValid())
        return QString();
    const QString folder = value.toString();
    // QSettings reads an unquoted comma in an INI value as a list, so a hand-edited path may
    // arrive with another type.
    if (value.typeId() != QMetaType::QString || !QFileInfo(folder).isAbsolute()) {
        Ignore(m_file, Folder_Key(kind));
        return QString();
    }
    // A folder that is gone gives an empty answer, but its entry stays and works again once the
    // folder is back, as with a drive that is mounted later.
    return QFileInfo(folder).isDir() ? folder : QString();
}

void Remembered::Set_Last_Folder(Folder_Kind kind, const QString &folder)
{
    if (!folder.isEmpty())
        m_settings->setValue(Folder_Key(kind), QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

// Not a plain getter: entries that no longer qualify are also removed from the settings, and the
// caller must Save to make that last.
QStringList Remembered::Recent_Videos()
{
    const QVariant value = m_settings->value(QStringLiteral("recent/videos"));
    if (!value.isValid())
        return {};
    // One entry reads back as a plain string.
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QString) {
        Ignore(m_file, QStringLiteral("recent/videos"));
        m_settings->remove(QStringLiteral("recent/videos"));
        return {};
    }
    const QStringList kept = Recent_Kept(
        value.toStringList(), [](const QString &path) { return QFileInfo(path).isFile(); }, Recent_Limit);
    // Written only when something was dropped, so that an unchanged list causes no write.
    if (kept != value.toStringList())
        m_settings->setValue(QStringLiteral("recent/videos"), kept);
    return kept;
}

void Remembered::Add_Recent_Video(const QString &path)
{
    // Cleaning gives one spelling per path, so /v/x/../a.mp4 is stored as /v/a.mp4 and an earlier
    // entry for it moves up instead of appearing twice.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    m_settings->setValue(QStringLiteral("recent/videos"),
                         Recent_After_Opening(Recent_Videos(), absolute, Recent_Limit));
}

void Remembered::Clear_Recent_Videos()
{
    m_settings->setValue(QStringLiteral("recent/videos"), QStringList());
}

int Remembered::Volume(int fallback) const
{
    const QVariant value = m_settings->value(QStringLiteral("player/volume"));
    if (!value.isValid())
        return fallback;
    bool number = false;
    const int volume = value.toInt(&number);
    // Both ends are valid, so 0 stays silent; 101 or a word gives the fallback.
    if (!number || volume < 0 || volume > 100) {
        Ignore(m_file, QStringLiteral("player/volume"));
        return fallback;
    }
    return volume;
}

void Remembered::Set_Volume(int volume)
{
    // Clamped to the range Volume accepts, so 120 is stored as 100 and does not get rejected on
    // the next start.
    m_settings->setValue(QStringLiteral("player/volume"), qBound(0, volume, 100));
}

QByteArray Remembered::Window_Geometry() const
{
    return m_settings->value(QStringLiteral("window/geometry")).toByteArray();
}

QByteArray Remembered::Window_State() const
{
    return m_settings->value(QStringLiteral("window/state")).toByteArray();
}

void Remembered::Set_Window(const QByteArray &geometry, const QByteArray &state)
{
    m_settings->setValue(QStringLiteral("window/geometry"), geometry);
    m_settings->setValue(QStringLiteral("window/state"), state);
}

bool Remembered::Save()
{
    // The folder may be missing on a first run. The result of mkpath is not looked at; the status
    // after sync decides what is returned.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        qWarning("Settings %s could not be written.", qPrintable(m_file));
        return false;
    }
    return true;
}
