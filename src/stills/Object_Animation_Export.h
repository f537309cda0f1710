#pragma once

#include "stills/Animation_Plan.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class AppDelegate;
class Job;
class Object_Destinations;
class Remembered;
class Window_Export_Animation;

// File > Export Animation…: the sheet, one question (the file's name, asked before the work), one ffmpeg
// run as a job with progress and Cancel, the check of what it wrote, the move, and the alert that names
// the saved file. What the run does is planned by Animation_Plan.
class Object_Animation_Export : public QObject
{
    Q_OBJECT
public:
    // The save question and the move go by `destinations` and the folders `memory` keeps.
    Object_Animation_Export(AppDelegate &app, Object_Destinations &destinations, Remembered &memory);
    ~Object_Animation_Export() override;

    void Open_Sheet();
    Window_Export_Animation *Sheet() const;
    bool Is_Running() const;
    // The settings the sheet's fields give, with the span; the refusal when they cannot be used.
    Animation_Reading Read_Sheet() const;

signals:
    void Ended(bool saved);

private:
    void Export();
    void Job_Ended();
    void Close_Sheet();

    AppDelegate &m_app;
    Object_Destinations &m_destinations;
    Remembered &m_memory;
    QPointer<Window_Export_Animation> m_sheet;
    Job *m_job = nullptr;
    std::optional<Animation_Plan> m_plan;
    QString m_work_file;
    QString m_destination;
    struct Busy;
    std::unique_ptr<Busy> m_busy;
};
