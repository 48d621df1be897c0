#include "ui/settings/CVFESubDlg.h"
#include "ui/DialogKeyFilter.h"

#include "app/VantrellFileEraserApp.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"
#include "ui/settings/SettingsPage.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

namespace {

std::map<int, CVFESubDlg::PageFactory>& factories()
{
    static std::map<int, CVFESubDlg::PageFactory> table;
    return table;
}

} // namespace

void CVFESubDlg::registerPage(int page, PageFactory factory)
{
    factories()[page] = std::move(factory);
}

bool CVFESubDlg::hasPage(int page)
{
    return factories().count(page) != 0;
}

int CVFESubDlg::iconPixels(int scalePercent)
{
    return scalePercent < 125 ? 18 : 24;
}

CVFESubDlg::CVFESubDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("settingsDialog"));
    setModal(true);
    new DialogKeyFilter(this);
    SetupPage();
}

CVFESubDlg::~CVFESubDlg() = default;

int CVFESubDlg::runPage(int page, QWidget* parent)
{
    theApp().m_nSettingsPage = page;
    CVFESubDlg dialog(parent);
    return dialog.exec();
}

void CVFESubDlg::SetupPage()
{
    const auto& app = theApp();
    const QFont& font = UiResourceSet::get().font(UiResourceSet::FontText);

    auto* outer = new QVBoxLayout(this);
    // One pixel for the border the dialog paints itself.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    // Title row: icon and title, the close glyph in the top-right corner.
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 3, 12, 3);
    titleRow->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("frameIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    const int px = iconPixels(app.m_nScalePercent);
    m_icon->setFixedSize(px, px);
    m_icon->setPixmap(Theme::image(QStringLiteral("app_icon"), QSize(px, px)));
    titleRow->addWidget(m_icon);
    m_title = new QLabel(QStringLiteral(" "), this);
    m_title->setObjectName(QStringLiteral("frameTitle"));
    m_title->setFont(font);
    m_title->setMinimumHeight(20);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("frameClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(QIcon(Theme::icon(QStringLiteral("close"), QSize(16, 16))));
    m_close->setIconSize(QSize(16, 16));
    // Reachable with Tab (the last stop), like every other control; Escape closes too.
    m_close->setFocusPolicy(Qt::TabFocus);
    connect(m_close, &QToolButton::clicked, this, [this] { done(ResultCancel); });
    titleRow->addWidget(m_close, 0, Qt::AlignTop);
    outer->addLayout(titleRow);

    m_separator = new QFrame(this);
    m_separator->setObjectName(QStringLiteral("frameSeparator"));
    m_separator->setFixedHeight(1);
    m_separator->setAutoFillBackground(true);
    QPalette sepPalette = m_separator->palette();
    sepPalette.setColor(QPalette::Window, Theme::isDark() ? QColor(Qt::black) : QColor(Qt::gray));
    m_separator->setPalette(sepPalette);
    outer->addWidget(m_separator);

    m_pageArea = new QVBoxLayout;
    m_pageArea->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_pageArea, 1);

    switchPage(app.m_nSettingsPage);
}

bool CVFESubDlg::switchPage(int page)
{
    auto it = factories().find(page);
    if (it == factories().end() || !it->second)
        return false;
    SettingsPage* next = it->second(*this);
    if (!next)
        return false;
    if (m_page) {
        m_pageArea->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = next;
    m_nPage = page;
    m_pageArea->addWidget(next);
    m_title->setText(next->title());
    setWindowTitle(next->title().trimmed());
    m_icon->setVisible(next->showsIcon());
    next->show();
    const QSize size = next->dialogSize();
    setMinimumSize(size);
    resize(size.expandedTo(sizeHint()));
    placeOnScreen();
    takeCloseButtonLast(next);
    // Keys of controls the page creates later are caught by the application-wide filter.
    return true;
}

void CVFESubDlg::takeCloseButtonLast(QWidget* page)
{
    // The title row is made before the page, so the close glyph would be the first Tab stop and
    // take the focus when the dialog opens: a Return then would close it. It goes after the
    // page's last control, and the dialog opens on the page's first one (unless the page chose).
    QWidget* first = nullptr;
    QWidget* last = nullptr;
    for (QWidget* w = m_close->nextInFocusChain(); w && w != m_close; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()
            || !w->isVisibleTo(this))
            continue;
        if (!first)
            first = w;
        last = w;
    }
    if (!last)
        return;
    QWidget::setTabOrder(last, m_close);
    if (!page->focusWidget())
        first->setFocus(Qt::OtherFocusReason);
}

void CVFESubDlg::placeOnScreen()
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Near the centre of the screen, a little to the right, as the pages always sat.
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2 + 15, area.y() + (area.height() - height()) / 2);
}

void CVFESubDlg::reject()
{
    // Escape never reaches here; closing by the window system counts as the close button.
    done(ResultCancel);
}

void CVFESubDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The dialog's border: a black frame around the client area.
    QPainter painter(this);
    painter.setPen(Theme::isDark() ? QColor(Qt::black) : QColor(Qt::darkGray));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CVFESubDlg::mousePressEvent(QMouseEvent* event)
{
    // Without a window-system title bar the dialog moves by dragging its title row.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void CVFESubDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}
