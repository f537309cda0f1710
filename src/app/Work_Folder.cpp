#include "Work_Folder.h"

#include "tools/Failure_Words.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

const QLatin1String Lock_Suffix(".lock");
// QLockFile's own short-lived file while it takes over a stale lock; never ours to remove.
const QLatin1String Stale_Removal_Suffix(".lock.rmlock");

fs::path Native_Path(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

std::unique_ptr<QLockFile> Lock_For(const QString &root, const QString &name)
{
    auto lock = std::make_unique<QLockFile>(root + u'/' + name + Lock_Suffix);
    // A copy holds its lock for as long as it runs, however long that is: the lock is stale only
    // when its process has ended, never because of its age.
    lock->setStaleLockTime(0);
    return lock;
}

// Removes one entry of the root with all it holds; a link is removed, never followed.
void Remove_Entry(const QString &path, QStringList &failures)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(Native_Path(path), error);
    if (!fs::exists(status))
        return;
    if (fs::is_directory(status))
        failures << RemoveAllContentInFolder(path);
    fs::remove(Native_Path(path), error);
    if (error)
        failures << QStringLiteral("oops: %1: %2").arg(path, QString::fromStdString(error.message()));
}

QString Cannot_Write(const QString &root, const QString &reason)
{
    return QStringLiteral(
               "Kestrana keeps its intermediate files in the folder %1, but it cannot write there (%2). "
               "Make the folder writable, or remove it, and start Kestrana again.")
        .arg(root, reason);
}

} // namespace

QString Work_Folder_Path(const QString &documents_folder)
{
    return QDir::cleanPath(documents_folder + QStringLiteral("/Kestrana/"));
}

QStringList RemoveAllContentInFolder(const QString &folder)
{
    QStringList failures;
    std::error_code error;
    std::vector<fs::path> entries;
    // The walk lists a folder before its contents and does not descend through links.
    fs::recursive_directory_iterator walk(Native_Path(folder), fs::directory_options::skip_permission_denied,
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

Work_Folder::Work_Folder() = default;
Work_Folder::~Work_Folder() = default;

QStringList Work_Folder::Remove_Unheld(const QString &root, const QString &keep_into, QList<Kept_Join> *kept)
{
    // An entry and its lock go together: "x" is held when "x.lock" is. Entries without a lock
    // (files of an older layout, a folder whose copy ended after releasing its lock) are held
    // by no one.
    QSet<QString> names;
    const QStringList entries =
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.endsWith(Stale_Removal_Suffix))
            continue;
        names.insert(entry.endsWith(Lock_Suffix) ? entry.chopped(Lock_Suffix.size()) : entry);
    }
    QStringList failures;
    for (const QString &name : std::as_const(names)) {
        const auto lock = Lock_For(root, name);
        // Fails while a running copy holds it; takes over the lock of a copy that has ended.
        if (!lock->tryLock(0))
            continue;
        const QString path = root + u'/' + name;
        if (!keep_into.isEmpty() && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
            const QList<Kept_Join> moved = Move_Kept_Joins(path, keep_into);
            if (kept)
                *kept << moved;
            // A result that could not be moved keeps its copy's folder for a later start.
            if (!Kept_Joins_In(path).isEmpty()) {
                failures
                    << QStringLiteral("oops: %1: an unsaved joined video could not be taken over").arg(path);
                continue;
            }
        }
        Remove_Entry(path, failures);
        lock->unlock(); // removes the lock file too
    }
    return failures;
}

Work_Folder::State Work_Folder::Take(const QString &root)
{
    m_root = QDir::cleanPath(root);
    m_path.clear();
    m_problem.clear();
    m_failures.clear();
    m_kept.clear();
    m_lock.reset();

    const QFileInfo info(m_root);
    if (!info.exists() && info.isSymLink()) {
        m_problem =
            QStringLiteral("Kestrana keeps its intermediate files in the folder %1, but that is a link to "
                           "%2, which does not exist. Make that folder, or remove the link, and start "
                           "Kestrana again.")
                .arg(m_root, info.symLinkTarget());
        return State::Unusable;
    }
    if (!info.exists()) {
        std::error_code error;
        fs::create_directories(Native_Path(m_root), error);
        if (error || !QFileInfo(m_root).isDir()) {
            m_problem =
                QStringLiteral("Kestrana could not make its work folder %1: %2.")
                    .arg(m_root,
                         QString::fromStdString(error ? error.message() : std::string("unknown cause")));
            // The cause names the folder it lies with: the nearest one that is there (a read-only home).
            QString there = QFileInfo(m_root).absolutePath();
            while (!QFileInfo(there).exists() && there != QDir::rootPath())
                there = QFileInfo(there).absolutePath();
            if (const Failure_Words words = Failure_From_Errno(there, error.value());
                !words.sentence.isEmpty())
                m_problem += u' ' + words.sentence;
            return State::Cannot_Create;
        }
    }
    if (!QFileInfo(m_root).isDir()) {
        m_problem =
            QStringLiteral("Kestrana keeps its intermediate files in the folder %1, but that is a file, "
                           "not a folder. Move the file away and start Kestrana again.")
                .arg(m_root);
        return State::Unusable;
    }

    // Named after the process, so that a user can tell whose folder is whose; a second
    // controller in the same process gets "-2", "-3", ...
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (int n = 1; n <= 1000; ++n) {
        const QString name = n == 1 ? pid : QStringLiteral("%1-%2").arg(pid).arg(n);
        auto lock = Lock_For(m_root, name);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                continue; // held by a running copy
            m_problem = Cannot_Write(m_root,
                                     lock->error() == QLockFile::PermissionError
                                         ? QStringLiteral("permission denied")
                                         : QStringLiteral("a file could not be made; is the disk full?"));
            return State::Unusable;
        }
        const QString path = m_root + u'/' + name;
        std::error_code error;
        if (!fs::create_directory(Native_Path(path), error)) {
            if (!error || error == std::errc::file_exists)
                continue; // something left there that could not be removed: take another name
            m_problem = Cannot_Write(m_root, QString::fromStdString(error.message()));
            return State::Unusable;
        }
        m_lock = std::move(lock);
        m_path = path;
        m_kept.clear();
        m_failures = Remove_Unheld(m_root, m_path, &m_kept);
        return State::Ready;
    }
    m_problem = Cannot_Write(m_root, QStringLiteral("no free name for a folder"));
    return State::Unusable;
}
