#pragma once
// The program-wide message box: a borderless box with its own title row (caption, application
// icon, close glyph), a picture on the left, an optional large detail text, the main text and one
// of five button layouts. It answers to the mouse only: Enter, Escape, Space and the mnemonic
// keys do nothing, so a box that pops up while the user types is never answered by accident.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class CMessageBox : public QDialog
{
    Q_OBJECT

public:
    // Size of the box at 100 % scale.
    static constexpr int kWidth = 506;
    static constexpr int kHeight = 210;

    CMessageBox(QString caption, QString detailText, QString mainText, int iconId, int layout,
                QWidget* parent = nullptr);

    // Vertical offset of picture, detail and main text: grows with the detail text's length
    // (counted in 47-character lines, four times for Japanese).
    static int verticalOffset(const QString& detailText, int language);

    // Makes ShowMessage present its requests with this box (on the GUI thread).
    static void install();

    QString caption() const { return m_strCaption; }
    int layout() const { return m_nLayout; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void initDialog();
    int extraHeight() const;
    int detailExtraHeight() const;
    QPushButton* makeButton(int id, int stringId, const char* name);
    static bool isSwallowedKey(int key);

    QString m_strCaption;
    QString m_strDetailText;
    QString m_strMainText;
    int m_nLayout;
    int m_nIconId;
    QLabel* m_closeGlyph = nullptr;
};
