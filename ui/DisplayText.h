#pragma once
// Small helpers that every page uses to show sizes, devices and paths in the interface language.

#include <QLabel>
#include <QString>
#include <cstdint>

// FormatSize with its unit and decimal point in the interface language ("0.00 bytes" → "0,00 Byte").
QString DisplaySize(int64_t bytes);

// The interface text of a string-table id with its "&&" shown as "&" and "\n" as a line break.
QString DisplayText(int id);

// Index (0 English ... 6 Dutch) of the interface language, the one LoadStringCurrent speaks.
int InterfaceLanguageIndex();
// The names of an overwrite algorithm and of a verification mode in the interface language.
QString DisplayAlgorithmName(int index);
QString DisplayVerificationName(int index);
// A run's stored status ("Completed", "Aborted", "Failed" in whatever language the run wrote it)
// in `language`; any other text as stored.
QString DisplayRunStatus(const QString& stored, int language);

// A label whose lines are each elided in the middle when wider than the label, with the full
// text as its tooltip then, so that two long paths never look the same and nothing is cut.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    // True when a line had to be shortened.
    bool isElided() const { return !toolTip().isEmpty(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QString m_fullText;
};
