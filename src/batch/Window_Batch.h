/*
 * Declares a dialog that holds the choices for a batch and shows its results, while the work is
 * left to whoever answers its signals. Handlers put their answers in through the setters and read
 * the choices from the getters and the public widgets.
 */
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// File > Batch…: files, one segment list, the command and the output folder; then a row of result a file.
class Window_Batch : public QDialog
{
    Q_OBJECT
public:
    explicit Window_Batch(QWidget *parent = nullptr);

    // The constructor creates these, and the dialog owns them as Qt children, so no other code may
    // delete them.
    QListWidget *fileList = nullptr;
    QLabel *listLabel = nullptr;
    QLabel *folderLabel = nullptr;
    QComboBox *commandBox = nullptr; // Fast Trim, Trim
    QCheckBox *sliceBox = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *closeButton = nullptr;
    QTableWidget *results = nullptr;

    QStringList Files() const;
    QString Segment_List() const { return s_List; }
    QString Folder() const { return s_Folder; }
    void Set_Segment_List(const QString &path);
    void Set_Folder(const QString &path);
    void Add_Files(const QStringList &paths);
    void Set_Running(bool running);
    void Show_Result(int index, const QString &file, bool ok, const QString &text);

signals:
    void Add_Files_Requested();
    void Choose_List_Requested();
    void Choose_Folder_Requested();
    void Start_Requested();

private:
    // Kept apart from the labels, which show "none" for an empty path.
    QString s_List, s_Folder;
};
