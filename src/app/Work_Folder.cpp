#include "Work_Folder.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

QString Work_Folder_Path(const QString &documents_folder)
{
    return QDir::cleanPath(documents_folder + QStringLiteral("/Kestrana/"));
}

bool Ensure_Work_Folder(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    return QDir().mkpath(path);
}

QStringList RemoveAllContentInFolder(const QString &folder)
{
    namespace fs = std::filesystem;
    QStringList failures;
    std::error_code error;
    std::vector<fs::path> entries;
    // The walk lists a folder before its contents and does not descend through links.
    fs::recursive_directory_iterator walk(folder.toStdString(), fs::directory_options::skip_permission_denied,
                                          error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
        entries.push_back(walk->path());
    if (error)
        failures << QStringLiteral("oops: %1").arg(QString::fromStdString(error.message()));

    for (const fs::path &entry : entries) {
        std::error_code status_error;
        const auto status = fs::symlink_status(entry, status_error);
        if (!fs::exists(status))
            continue; // already gone with its folder
        std::error_code remove_error;
        if (fs::is_directory(status))
            fs::remove_all(entry, remove_error); // remove_all removes links, never their targets
        else
            fs::remove(entry, remove_error);
        if (remove_error)
            failures << QStringLiteral("oops: %1: %2")
                            .arg(QString::fromStdString(entry.string()),
                                 QString::fromStdString(remove_error.message()));
    }
    return failures;
}
