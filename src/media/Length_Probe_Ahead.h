#pragma once
#include "tools/Tool_Run.h"

#include <QObject>
#include <QString>

// The length probe started with an open, while the player loads the file. Its answer serves that file's
// preparation once; a later open makes it stale, and a later preparation of the same file probes anew.
class Length_Probe_Ahead : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void Begin(const QString &path);
    // Its run has ended; an answer for a file no longer opened is dropped.
    void End(const QString &path, const Captured_Result &probe);
    // Probes still under way, stale ones too: they count as running commands but block no other open.
    int Running() const { return m_running; }
    bool Under_Way_For(const QString &path) const { return Is_For(path) && !m_done; }
    bool Is_For(const QString &path) const { return !path.isEmpty() && m_path == path; }
    // The answer for `path` once it has ended, taken once: false when there is none to take.
    bool Take(const QString &path, Captured_Result *probe);
signals:
    void Ended();

private:
    QString m_path;
    bool m_done = false;
    int m_running = 0;
    Captured_Result m_probe;
};
