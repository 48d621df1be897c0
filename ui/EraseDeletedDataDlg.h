#pragma once
// The free-space page (erasure mode 1): one row per volume of the drive list with a check box,
// the volume's name and sizes and a bar of its used space. Erase Now hands one free-space job
// per ticked volume to the erase list. The volume page reuses its rows.

#include <QHash>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class ElidedLabel;
class QCheckBox;
class QLabel;
class QProgressBar;
class ScrollHelper;

class CEraseDeletedDataDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CEraseDeletedDataDlg(QWidget* parent = nullptr);
    ~CEraseDeletedDataDlg() override;

    // The Erase Now hand-over: one free-space job per ticked volume; false when none is ticked.
    virtual bool AddCheckedVolumes();

    // Used space of the volume of root in percent (0 when its size is unknown).
    static int GetUsedSpacePercent(const QString& root);

    // For tests: the rows shown (their paths) and ticking one.
    int rowCount() const { return int(m_rows.size()); }
    QString rowPath(int i) const { return m_rows.at(size_t(i)).path; }
    QString rowText(int i) const;
    QString rowPicture(int i) const { return m_rows.at(size_t(i)).picture; }
    bool rowIsSystem(int i) const { return m_rows.at(size_t(i)).systemVolume; }
    void setRowChecked(int i, bool checked);

    // What the ticked rows are, one line each, for the confirmation before the run.
    QStringList CheckedDescriptions() const;
    // The names of the ticked volumes by path, as the summary shows them after the run (when an
    // erased volume has lost its label).
    QHash<QString, QString> CheckedCaptions() const;
    // True when the volume of the running system is ticked.
    bool SystemVolumeChecked() const;

protected:
    struct VolumeRow
    {
        QString path;          // "E:\" or, for an unmounted volume, its device
        QString displayName;
        QString device;        // block device or network source
        QString mountPoint;    // empty when not mounted
        QString fileSystem;
        QString diskText;      // model and serial of the disk that holds it, when known
        QString totalText;
        QString freeText;
        int64_t totalBytes = 0;
        int64_t freeBytes = 0;
        bool systemVolume = false;
        bool locked = false;
        QString picture;       // image name of the drive picture
        QCheckBox* check = nullptr;
        QLabel* pictureLabel = nullptr;
        ElidedLabel* label = nullptr;
        QProgressBar* bar = nullptr;
    };

    // Title and subtitle string ids, and the label height of a row.
    CEraseDeletedDataDlg(QWidget* parent, int titleId, int subtitleId, int labelHeight);
    void BuildVolumeRows(const std::vector<VolumeRow>& rows);
    static std::vector<VolumeRow> mountedVolumes();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The three lines of a row: name and mark, where it lives, its sizes.
    static QString rowDescription(const VolumeRow& r, bool withSizes);
    // Model and serial of the disk under a block device, when the inventory knows it.
    static QString diskTextOf(const QString& device);

    std::vector<VolumeRow> m_rows;

private:
    void buildHeader();
    void layoutRows();

    int m_titleId;
    int m_subtitleId;
    int m_labelHeight;
    int m_contentHeight = 130;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    ScrollHelper* m_scroll = nullptr;
    bool m_built = false;
};
