#pragma once
// The names and images that brand the reports: the erasure and validator persons with their
// departments, the two signature images, the top logo, the watermark and the report header.

#include <QDialog>

class QLineEdit;

class ReportCustomizationPage : public QDialog
{
    Q_OBJECT
public:
    explicit ReportCustomizationPage(QWidget* parent = nullptr);

    enum Field { ErasurePerson, ErasureDept, ValidatorPerson, ValidatorDept, Header,
                 TechnicianSignature, ValidatorSignature, TopLogo, Watermark, FieldCount };
    QLineEdit* field(Field f) const { return m_fields[f]; }

    // Button Save: stores the values; a path that is given but names nothing stops it.
    void SaveReportSettings();
    // Link Reset: empties the nine fields (stored values change only with Save).
    void OnReportCustomizationReset();

private:
    QLineEdit* m_fields[FieldCount] = {};
};
