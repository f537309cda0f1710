/*
 * Decides from a single table which commands can be chosen. Command_Enabled looks up the row of an
 * action and tests its need against the situation passed in, and Stateful_Commands lists the names
 * of the same rows, so a new row reaches both. No answer is kept between calls, so a caller has to
 * ask again when the situation changes.
 */
#include "Command_States.h"

#include <QHash>

namespace {
// Values with Idle in their name also demand that no work is running; the sound and segment ones
// demand a video as well.
enum class Needs { Nothing, Idle, Video, Video_Idle, Sound_Idle, Segments, Segments_Idle };

// The list is built on the first call and shared afterwards. Its row order is the order
// Stateful_Commands returns.
const QList<QPair<const char *, Needs>> &Rules()
{
    static const QList<QPair<const char *, Needs>> rules = {
        {"actionOpenVideo", Needs::Idle},
        {"actionOpenRecent", Needs::Idle},
        {"actionTrim", Needs::Video_Idle},
        {"actionSlice", Needs::Video_Idle},
        {"actionFastTrim", Needs::Video_Idle},
        {"actionFastSlice", Needs::Video_Idle},
        {"actionTrimAudio", Needs::Sound_Idle},
        {"actionSplitAudio", Needs::Sound_Idle},
        {"actionJoin", Needs::Idle},
        {"actionJoinWithoutReencoding", Needs::Idle},
        {"actionBatch", Needs::Idle},
        {"actionCaptureFrame", Needs::Video_Idle},
        {"actionExportFrames", Needs::Video_Idle},
        {"actionExportAnimation", Needs::Video_Idle},
        {"actionExportSegmentList", Needs::Segments},
        {"actionImportSegmentList", Needs::Video},
        {"actionAddSegment", Needs::Video},
        {"actionRemoveAllSegments", Needs::Segments},
        {"actionSetStart", Needs::Video},
        {"actionSetEnd", Needs::Video},
        {"actionRemoveSegment", Needs::Segments},
        {"actionInvertSegments", Needs::Segments},
        {"actionSegmentsFromChapters", Needs::Video},
        {"actionForgetSegments", Needs::Video},
        {"actionDetectScenes", Needs::Video_Idle},
        {"actionDetectBlack", Needs::Video_Idle},
        {"actionDetectSilence", Needs::Sound_Idle},
        {"actionPreviewCuts", Needs::Segments},
        {"actionPreviewFastCuts", Needs::Segments_Idle},
        {"actionGoToTime", Needs::Video},
        {"actionPreviousKeyframe", Needs::Video},
        {"actionNextKeyframe", Needs::Video},
        {"actionZoomIn", Needs::Video},
        {"actionZoomOut", Needs::Video},
        {"actionQuit", Needs::Nothing},
        {"actionHelpHome", Needs::Nothing},
        {"actionKeyboardShortcuts", Needs::Nothing},
        {"actionAbout", Needs::Nothing},
    };
    return rules;
}
} // namespace

bool Command_Enabled(const QString &action_name, const Window_Situation &s)
{
    for (const auto &[name, needs] : Rules()) {
        if (action_name != QLatin1String(name))
            continue;
        // There is no default: a new Needs value without a case would leave the switch, and the
        // command would end up enabled by the last return.
        switch (needs) {
        case Needs::Nothing:
            return true;
        case Needs::Idle:
            return !s.busy;
        case Needs::Video:
            return s.has_video;
        case Needs::Video_Idle:
            return s.has_video && !s.busy;
        case Needs::Sound_Idle:
            // For an idle window with a silent video, actionTrim is on while actionTrimAudio is
            // off.
            return s.has_video && s.has_sound && !s.busy;
        case Needs::Segments:
            return s.has_video && s.has_segments;
        case Needs::Segments_Idle:
            return s.has_video && s.has_segments && !s.busy;
        }
    }
    return true;
}

QStringList Stateful_Commands()
{
    QStringList names;
    for (const auto &rule : Rules())
        names << QLatin1String(rule.first);
    return names;
}
