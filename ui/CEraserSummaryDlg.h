#pragma once
// The result page of an interactive run: created hidden next to the progress page when a run
// starts, it receives one result line per erased item and is shown when the run ends. Its
// title, message and columns follow the mode the run was started in.

#include "app/EraseMode.h"
#include "engine/WorkerMessages.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QFrame;
class RunController;
class QLabel;
class QTreeWidget;

class CEraserSummaryDlg : public QWidget
{
    Q_OBJECT
public:
    // mode: the EraseMode of the run (theApp().CurrentMode when the run starts).
    explicit CEraserSummaryDlg(EraseMode mode, QWidget* parent = nullptr);

    EraseMode mode() const { return m_nMode; }
    int lineCount() const { return m_nLineCount; }

    // One line: path or volume, the item's status, v2 (files: the item's size; volumes and disks:
    // total sectors) and v1 (files: bytes erased so far in the run; volumes and disks: erased
    // sectors).
    void AddResultLine(const QString& text, const QString& status, qint64 v2, qint64 v1,
                       const QString& reason = QString());

    // The end of the run: title and message say what happened (completed, completed with
    // failures, stopped), whatever the lines said while it ran.
    // True when the run listed no item at all (a traces run whose traces were not there).
    bool foundNothing() const { return m_nCompleted + m_nFailed == 0 && m_nLineCount == 0; }
    void FinishRun(bool stopped);
    // Names of the run's volumes by path, taken from the page before the run: an erased volume
    // has no label left to read.
    void SetVolumeCaptions(const QHash<QString, QString>& captions) { m_volumeCaptions = captions; }
    // The run whose lines this page lists: a line that arrives once a stop of it was asked for
    // turns the page's title to the stopped one.
    void SetRun(const RunController* run);
    // The run's record store could not take every row of the run: the page says so.
    void SetRecordIncomplete(bool incomplete);
    // What the record store says of the run's record ("not recorded", "incomplete"); empty hides it.
    void SetRecordNote(const QString& note);

    int completedCount() const { return m_nCompleted; }
    int failedCount() const { return m_nFailed; }
    qint64 removedBytes() const { return m_llRemovedBytes; }

    // Caption of a volume or disk for the first column: "label (X:)", the pending disk caption,
    // or "Local Disk " followed by " (X:)".
    static QString FormatVolumeCaption(const QString& text);
    // Shown status of a line: "Successful" becomes "Completed", "Stopped" becomes "Aborted".
    static QString MapStatus(const QString& status);
    // True when the status says the item was erased.
    static bool IsCompletedStatus(const QString& status);

    QString titleText() const;
    QString messageText() const;
    // The list that this mode shows (file list in modes 0 and 2, volume list otherwise).
    QTreeWidget* resultList() const;

public slots:
    // The worker's WM_RESULT_LINE: the record is the page's from here on.
    void OnResultLine(ResultRecordPtr record);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildPage();
    void SetVolumeSpaceColumns(int row, const QString& volumePath);
    void layoutControls();
    void fitLists();
    QTreeWidget* makeList(const QStringList& headers);

    void updateFileMessage();

    EraseMode m_nMode;
    int m_nLineCount = 0;
    int m_nCompleted = 0;
    int m_nFailed = 0;
    qint64 m_llRemovedBytes = 0;
    bool m_bRecordIncomplete = false;
    QString m_strOutcome;
    QHash<QString, QString> m_volumeCaptions;
    QPointer<const RunController> m_run;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QFrame* m_separator = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_recordNote = nullptr;
    QTreeWidget* m_volumeList = nullptr;
    QTreeWidget* m_fileList = nullptr;
};
