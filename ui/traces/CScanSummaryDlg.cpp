/*
 * Shows how many bytes a trace scan found, with an OK button and, when a way to the settings has
 * been set, a link to them. The opener is one function shared by the dialogs of this class, so it
 * must be set before a dialog is built: the constructor looks at it once to show or hide the link.
 * OK and the link both end the dialog with result 1, so a caller cannot tell them apart by the
 * result.
 */
#include "ui/traces/CScanSummaryDlg.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The static is built on first use, so the setter works even during the start of the program. It
// stays empty, and so converts to false, until setScanSettingsOpener fills it.
std::function<void(QWidget*)>& opener()
{
    static std::function<void(QWidget*)> f;
    return f;
}

} // namespace

// An empty function takes the link away from dialogs built later. A dialog that is already open
// keeps its link, which then just closes it.
void CScanSummaryDlg::setScanSettingsOpener(std::function<void(QWidget*)> f)
{
    opener() = std::move(f);
}

QString CScanSummaryDlg::ResultText(int64_t foundBytes)
{
    return LoadStringCurrent(ids::kScanCompleted) + QStringLiteral(" ,") + DisplaySize(foundBytes)
           + LoadStringCurrent(ids::kDataFound);
}

CScanSummaryDlg::CScanSummaryDlg(int64_t foundBytes, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("scanSummary"));
    setWindowTitle(QStringLiteral(" ") + LoadStringCurrent(ids::kScanCompleteTitle));
    // The page's size is its minimum, so that longer translations grow it instead of clipping.
    setMinimumSize(630, 410);
    const UiResourceSet& res = UiResourceSet::get();

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("c123"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(Theme::tinted(QStringLiteral("mode_traces"), QSize(96, 96),
                                       Theme::isDark() ? QColor(Qt::white) : QColor(30, 144, 255)));
    m_result = new QLabel(ResultText(foundBytes), this);
    m_result->setObjectName(QStringLiteral("c124"));
    m_result->setFont(res.font(UiResourceSet::FontTitle));
    QPalette pal = m_result->palette();
    pal.setColor(QPalette::WindowText, Theme::isDark() ? QColor(Qt::white) : QColor(30, 144, 255));
    m_result->setPalette(pal);
    m_result->setWordWrap(true);
    m_note = new QLabel(LoadStringCurrent(ids::kScanPreferenceNote), this);
    m_note->setObjectName(QStringLiteral("c126"));
    m_note->setFont(res.font(UiResourceSet::FontText));
    m_note->setWordWrap(true);
    m_change = new QLabel(LoadStringCurrent(ids::kToChangeScanSettings), this);
    m_change->setObjectName(QStringLiteral("c127"));
    m_change->setFont(res.font(UiResourceSet::FontText));
    // The address only makes the text a link; the handler ignores it. Escaping keeps a translation
    // with & or < from being read as markup.
    m_link = new QLabel(QStringLiteral("<a href=\"settings\">%1</a>").arg(LoadStringCurrent(ids::kClickHere).toHtmlEscaped()),
                        this);
    m_link->setObjectName(QStringLiteral("c370"));
    m_link->setFont(res.font(UiResourceSet::FontText));
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_link, &QLabel::linkActivated, this, [this]() { OnChangeScanSettings(); });
    m_ok = new QPushButton(LoadStringCurrent(ids::kOk), this);
    m_ok->setObjectName(QStringLiteral("c367"));
    m_ok->setFont(res.font(UiResourceSet::FontText));
    m_ok->setMinimumSize(100, 30);
    connect(m_ok, &QPushButton::clicked, this, [this]() { done(1); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_change);
    bottom->addWidget(m_link);
    bottom->addStretch(1);
    bottom->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 20, 10);
    layout->addWidget(m_picture);
    layout->addWidget(m_result);
    layout->addWidget(m_note);
    layout->addStretch(1);
    layout->addLayout(bottom);
    // The two labels form one sentence, so they show or hide together.
    const bool link = hasSettingsLink();
    m_change->setVisible(link);
    m_link->setVisible(link);
}

QString CScanSummaryDlg::resultText() const
{
    return m_result->text();
}

bool CScanSummaryDlg::hasSettingsLink() const
{
    return bool(opener());
}

void CScanSummaryDlg::OnChangeScanSettings()
{
    // The function and the owner are fetched before done(1), so nothing of this dialog is needed
    // once it has ended. The settings open over the dialog's parent, which may be null, and not
    // over the page that is closing.
    const std::function<void(QWidget*)> f = opener();
    QWidget* owner = parentWidget();
    done(1);
    if (f)
        f(owner);
}
