/*
 * Keeps one probe answer for the path last begun; End drops answers for other paths, and Take
 * forgets the path so that it succeeds once.
 */
#include "media/Length_Probe_Ahead.h"

void Length_Probe_Ahead::Begin(const QString &path)
{
    m_path = path;
    m_done = false;
    ++m_running;
}

void Length_Probe_Ahead::End(const QString &path, const Captured_Result &probe)
{
    // Counted down before the path check, since stale probes were counted too.
    --m_running;
    if (m_path != path)
        return;
    m_probe = probe;
    m_done = true;
    emit Ended();
}

bool Length_Probe_Ahead::Take(const QString &path, Captured_Result *probe)
{
    if (!Is_For(path) || !m_done)
        return false;
    m_path.clear();
    *probe = m_probe;
    return true;
}
