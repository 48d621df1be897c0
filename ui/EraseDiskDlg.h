#pragma once
// The disk page (erasure mode 6): one row per disk of the inventory with a radio button and its
// model, serial number and size. Erase Now hands the one chosen disk to the erase list.

#include <QWidget>
#include <vector>

class ElidedLabel;
struct DiskInfo;
class QLabel;
class QRadioButton;
class ScrollHelper;

class CEraseDiskDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CEraseDiskDlg(QWidget* parent = nullptr);
    ~CEraseDiskDlg() override;

    // The Erase Now hand-over; false when no disk is chosen.
    bool AddSelectedDisk();

    int rowCount() const { return int(m_radios.size()); }
    QString rowText(int i) const;
    // The row as it stands on the screen, its long lines shortened.
    QString rowShownText(int i) const;
    QString rowPicture(int i) const { return m_pictures.at(size_t(i)); }
    void selectRow(int i);

    // The chosen disk in one line (model, serial, device, where it is mounted, size), for the
    // confirmation before the run; empty when none is chosen.
    QString SelectedDescription() const;
    // The caption of a disk on the summary: its model (or device) and its device.
    static QString DiskCaption(const DiskInfo& disk);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildDiskRows();
    void layoutRows();

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    std::vector<QRadioButton*> m_radios;
    std::vector<ElidedLabel*> m_labels;
    std::vector<QString> m_pictures;
    std::vector<QString> m_descriptions;
    int m_contentHeight = 130;
    ScrollHelper* m_scroll = nullptr;
};
