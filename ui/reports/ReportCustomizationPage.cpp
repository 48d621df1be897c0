/*
 * Edits the names, header text and image paths used in reports, which live in the application
 * object. kMembers ties each field number to a member there, so one loop in the constructor loads
 * the fields and one in SaveReportSettings stores them. What the user types stays in the line
 * editors until Save, which checks the image paths, copies all fields and then has the application
 * save its settings. Reset clears the editors alone.
 */
#include "ui/reports/ReportCustomizationPage.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/InterfaceLanguage.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using App = CVantrellFileEraserApp;

// Entry f belongs to field f, so the order must match the Field values. Entries swapped on one
// side alone would load and save a value under the wrong setting, and nothing would report it, as
// all are QString members.
QString App::*const kMembers[ReportCustomizationPage::FieldCount] = {
    &App::m_strErasurePersonName, &App::m_strErasurePersonDept,
    &App::m_strValidatorPersonName, &App::m_strValidatorPersonDept,
    &App::m_strReportHeader, &App::m_strTechnicianSignaturePath,
    &App::m_strValidatorSignaturePath, &App::m_strReportTopLogoPath,
    &App::m_strReportWatermarkPath,
};

QLabel* heading(int id, QWidget* parent)
{
    auto* l = new QLabel(LoadStringCurrent(id), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

ReportCustomizationPage::ReportCustomizationPage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("reportCustomizationPage"));
    setWindowTitle(LoadStringCurrent(ids::kCustomizeReport));
    setMinimumSize(740, 510);
    App& app = theApp();
    // The default logo only where one is installed: a path to no file would stop the page
    // from saving (every named image must exist), so a default that names nothing shows empty.
    const QString defaultLogo = app.m_strAppFolder + QStringLiteral("Images/left-logo.png");
    const bool defaultInstalled = QFileInfo::exists(defaultLogo);
    // Takes effect in the running program as the page opens, even if it is then closed without
    // Save.
    if (app.m_strReportTopLogoPath.isEmpty() && defaultInstalled)
        app.m_strReportTopLogoPath = defaultLogo;
    for (int f = 0; f < FieldCount; ++f) {
        const QString value = app.*kMembers[f];
        // Blank for the missing default logo alone: another path to a missing file is shown as
        // stored, and Save reports it. The application's value stays as it is until Save.
        m_fields[f] = new QLineEdit(f == TopLogo && value == defaultLogo && !defaultInstalled
                                        ? QString() : value, this);
        m_fields[f]->setObjectName(QStringLiteral("reportField%1").arg(f));
        m_fields[f]->setMinimumWidth(155);
    }

    // Uses m_fields[f], so it can be called only after the loop above. The click handler copies f,
    // because this parameter is gone by the time the button is pressed.
    auto withBrowse = [this](Field f) {
        auto* row = new QHBoxLayout;
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        browse->setToolTip(LoadStringCurrent(ids::kReportBrowse));
        browse->setFixedWidth(40);
        connect(browse, &QPushButton::clicked, this, [this, f] {
            // A cancelled dialog returns an empty string, which leaves the field as it was.
            const QString file = QFileDialog::getOpenFileName(this, QString(), m_fields[f]->text());
            if (!file.isEmpty())
                m_fields[f]->setText(file);
        });
        row->addWidget(m_fields[f], 1);
        row->addWidget(browse);
        return row;
    };
    auto hint = [this] {
        auto* l = new QLabel(LoadStringCurrent(ids::kImageHint), this);
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        l->setFont(f);
        return l;
    };

    auto* intro = new QLabel(LoadStringCurrent(ids::kCustomizeReportHint), this);
    intro->setWordWrap(true);
    auto* g = new QGridLayout;
    // The current grid row: the last item put into a row uses r++, the ones before it r. The
    // erasure heading takes row 0, its four items row 1, the validator heading row 2. Dropping a
    // ++ would lay two rows over each other.
    int r = 0;
    g->addWidget(heading(ids::kErasurePerson, this), r++, 0, 1, 4);
    g->addWidget(new QLabel(LoadStringCurrent(ids::kReportName), this), r, 0);
    g->addWidget(m_fields[ErasurePerson], r, 1);
    g->addWidget(new QLabel(LoadStringCurrent(ids::kReportDepartment), this), r, 2);
    g->addWidget(m_fields[ErasureDept], r++, 3);
    g->addWidget(heading(ids::kValidatorPerson, this), r++, 0, 1, 4);
    g->addWidget(new QLabel(LoadStringCurrent(ids::kReportName), this), r, 0);
    g->addWidget(m_fields[ValidatorPerson], r, 1);
    g->addWidget(new QLabel(LoadStringCurrent(ids::kReportDepartment), this), r, 2);
    g->addWidget(m_fields[ValidatorDept], r++, 3);
    g->addWidget(heading(ids::kSignatureSettings, this), r++, 0, 1, 4);
    g->addWidget(new QLabel(LoadStringCurrent(ids::kSelectTechnician), this), r, 0);
    g->addLayout(withBrowse(TechnicianSignature), r, 1);
    g->addWidget(new QLabel(LoadStringCurrent(ids::kSelectValidator), this), r, 2);
    g->addLayout(withBrowse(ValidatorSignature), r++, 3);
    g->addWidget(hint(), r, 1, Qt::AlignRight);
    g->addWidget(hint(), r++, 3, Qt::AlignRight);
    g->addWidget(heading(ids::kImageSettings, this), r++, 0, 1, 4);
    g->addWidget(new QLabel(LoadStringCurrent(ids::kSelectTopLogo), this), r, 0);
    g->addLayout(withBrowse(TopLogo), r, 1);
    g->addWidget(new QLabel(LoadStringCurrent(ids::kSelectWatermark), this), r, 2);
    g->addLayout(withBrowse(Watermark), r++, 3);
    g->addWidget(hint(), r, 1, Qt::AlignRight);
    g->addWidget(hint(), r++, 3, Qt::AlignRight);
    g->addWidget(heading(ids::kHeaderSettings, this), r++, 0, 1, 4);
    g->addWidget(new QLabel(LoadStringCurrent(ids::kHeaderText), this), r, 0);
    g->addWidget(m_fields[Header], r++, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    // QLabel by default emits linkActivated for a link and opens nothing itself. Escaping keeps a
    // < or & in the translated text from being read as markup.
    auto* reset = new QLabel(QStringLiteral("<a href=\"#\">%1</a>")
                                 .arg(LoadStringCurrent(ids::kReportReset).toHtmlEscaped()),
                             this);
    reset->setObjectName(QStringLiteral("reportReset"));
    connect(reset, &QLabel::linkActivated, this,
            &ReportCustomizationPage::OnReportCustomizationReset);
    auto* save = new QPushButton(LoadStringCurrent(ids::kReportSave), this);
    save->setObjectName(QStringLiteral("reportCustomizationSave"));
    connect(save, &QPushButton::clicked, this, &ReportCustomizationPage::SaveReportSettings);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(reset);
    bottom->addStretch();
    bottom->addWidget(save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(g);
    layout->addStretch();
    layout->addLayout(bottom);
}

void ReportCustomizationPage::SaveReportSettings()
{
    App& app = theApp();
    struct PathCheck { Field field; int message; };
    const PathCheck paths[] = {{TechnicianSignature, ids::kInvalidTechnicianPath},
                               {ValidatorSignature, ids::kInvalidValidatorPath},
                               {TopLogo, ids::kInvalidTopLogoPath},
                               {Watermark, ids::kInvalidWatermarkPath}};
    // The paths are checked before any member is written, so a refused save leaves the application
    // unchanged. It stops at the first bad path; a second one is reported on the next attempt.
    for (const PathCheck& p : paths) {
        const QString path = m_fields[p.field]->text();
        if (!path.isEmpty() && !QFileInfo::exists(path)) {
            ShowMessage(LoadStringCurrent(ids::kSelectValidPath), QString(),
                        LoadStringCurrent(p.message).replace(QStringLiteral("\\n"), QStringLiteral("\n")),
                        MB_ICON_WARNING, MB_LAYOUT_OK);
            // A cleared field counts as no image, which the check lets through, so the next Save
            // is not held up by it.
            m_fields[p.field]->clear();
            return;
        }
    }
    for (int f = 0; f < FieldCount; ++f)
        app.*kMembers[f] = m_fields[f]->text();
    app.SaveSettings();
    accept();
}

// Stored values are untouched until Save. After a saved reset, the next opening fills the top logo
// with the default again where that file is installed.
void ReportCustomizationPage::OnReportCustomizationReset()
{
    for (QLineEdit* e : m_fields)
        e->clear();
}
