/*
 * Adds the segment tools to the Segment menu and turns the current segments into the gaps between
 * them. The inversion reads array_Segments but leaves the change to m_Segment_Editor, which gets
 * the complete new list under a named step.
 */
#include "app/AppDelegate.h"

#include "timeline/Object_Segment_Editor.h"
#include "timeline/Segment_Invert.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QMenu>

void AppDelegate::Add_Segment_Tool_Actions()
{
    QMenu *segment = m_ui->menuSegment;
    segment->addSeparator();
    QAction *invert =
        segment->addAction(QStringLiteral("Invert Segments"), this, [this] { Invert_Segments(); });
    invert->setObjectName(QStringLiteral("actionInvertSegments"));
    Add_Chapter_Actions();
    Add_Preview_Action();
    Add_Export_Settings_Action();
    Add_Batch_Action();
    segment->addSeparator();
    const QList<std::tuple<QString, const char *, Cut_Detector>> finders = {
        {QStringLiteral("Detect Scenes…"), "actionDetectScenes", Cut_Detector::Scenes},
        {QStringLiteral("Detect Black…"), "actionDetectBlack", Cut_Detector::Black},
        {QStringLiteral("Detect Silence…"), "actionDetectSilence", Cut_Detector::Silence}};
    for (const auto &[text, name, detector] : finders) {
        // The init-capture gives each action its own copy of the detector; C++17 does not let a
        // lambda capture a structured binding by name.
        QAction *action =
            segment->addAction(text, this, [this, detector = detector] { Detect_Cuts(detector); });
        action->setObjectName(QString::fromLatin1(name));
        m_Work_Actions << action;
    }
}

void AppDelegate::Invert_Segments()
{
    if (f_Exact_Duration_in_Seconds <= 0.0)
        return;
    // Half a picture in percent: a gap narrower than that holds no picture of its own.
    const float sliver = f_Frame_Rate > 0 ? float(50.0 / (f_Frame_Rate * f_Exact_Duration_in_Seconds)) : 0.0f;
    const Segment_List parts = Inverted_Segments(array_Segments, sliver);
    if (parts.isEmpty())
        return Show_Validation_Alert(
            QStringLiteral("The segments cover the whole video: nothing is left between them."));
    // Selection is reset first, as an index into the old list would mean nothing in the inverted
    // one.
    m_Segment_Editor->Select(-1);
    m_Segment_Editor->Apply(QStringLiteral("Invert Segments"), parts);
}
