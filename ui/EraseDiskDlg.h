#pragma once
// The disk page (erasure mode 6): one row per disk of the inventory with a radio button and its
// model, serial number and size. Erase Now hands the one chosen disk to the erase list.

#include <QWidget>
#include <vector>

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
    void selectRow(int i);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildDiskRows();

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    std::vector<QRadioButton*> m_radios;
    std::vector<QLabel*> m_labels;
    int m_contentHeight = 130;
    ScrollHelper* m_scroll = nullptr;
};
