#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

// What the program remembers between runs, in one settings file in the platform's usual place. A file that
// cannot be read, or a value that makes no sense, is ignored with a log line: the defaults apply.
class Remembered
{
public:
    // Each kind of panel starts in the folder it was last used in.
    enum class Folder_Kind { Open_Panel, Save_Panel, Folder_Chooser, Asked_First };
    static constexpr int Recent_Limit = 10;

    explicit Remembered(const QString &file = Default_File());
    ~Remembered();
    // Reads another file from now on (tests point it at their own).
    void Open(const QString &file);
    // ~/.config/Kestrana/Kestrana.conf (under ~/.qttest when QStandardPaths is in test mode).
    static QString Default_File();
    QString File() const { return m_file; }

    // Empty when never set or no longer a folder.
    QString Last_Folder(Folder_Kind kind) const;
    void Set_Last_Folder(Folder_Kind kind, const QString &folder);

    // Newest first; files that are gone are dropped (and forgotten) here.
    QStringList Recent_Videos();
    void Add_Recent_Video(const QString &path);
    void Clear_Recent_Videos();

    // 0–100; the fallback when none was kept or it makes no sense.
    int Volume(int fallback) const;
    void Set_Volume(int volume);

    QByteArray Window_Geometry() const;
    QByteArray Window_State() const;
    void Set_Window(const QByteArray &geometry, const QByteArray &state);

    // Writes now; false (with a log line) when the file cannot be written.
    bool Save();

private:
    QString m_file;
    std::unique_ptr<QSettings> m_settings;
};
