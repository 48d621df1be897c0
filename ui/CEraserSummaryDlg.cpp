#include "ui/CEraserSummaryDlg.h"

#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Volumes.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>

namespace {

enum Mode { ModeTraces = 0, ModeFreeSpace = 1, ModeFiles = 2, ModeVolume = 3, ModeSchedule = 4,
            ModeReports = 5, ModeDisk = 6 };

bool isFileMode(int mode) { return mode == ModeTraces || mode == ModeFiles; }
bool isVolumeMode(int mode) { return mode == ModeFreeSpace || mode == ModeVolume || mode == ModeDisk; }

QString tableText(int id) { return LoadStringCurrent(id); }

// "X:" at the start of a text, or the letter of the volume mounted at (or holding) the path.
QString driveOf(const QString& text, const std::vector<platform::volumes::Volume>& volumes,
                const platform::volumes::Volume** found)
{
    *found = nullptr;
    if (text.size() >= 2 && text[0].isLetter() && text[1] == QLatin1Char(':')) {
        const QString letter = text.left(2).toUpper();
        for (const auto& v : volumes)
            if (v.letter.compare(letter, Qt::CaseInsensitive) == 0)
                *found = &v;
        return letter;
    }
    if (text.startsWith(QLatin1Char('/'))) {
        for (const auto& v : volumes) {
            if (v.mountPoint == text || v.mountPoint + QLatin1Char('/') == text) {
                *found = &v;
                return v.letter;
            }
        }
    }
    return {};
}

} // namespace

CEraserSummaryDlg::CEraserSummaryDlg(int mode, QWidget* parent) : QWidget(parent), m_nMode(mode)
{
    setObjectName(QStringLiteral("summaryPage"));
    BuildPage();
}

QTreeWidget* CEraserSummaryDlg::makeList(const QStringList& headers)
{
    auto* list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setFont(UiResourceSet::get().font(UiResourceSet::FontText));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setColumnCount(headers.size());
    list->setHeaderLabels(headers);
    list->header()->setSectionsClickable(false);
    list->header()->setStretchLastSection(true);
    static constexpr int kWidths[] = {50, 210, 120, 120, 110};
    for (int c = 0; c < headers.size() && c < 5; ++c)
        list->setColumnWidth(c, kWidths[c]);
    list->headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    list->hide();
    return list;
}

void CEraserSummaryDlg::BuildPage()
{
    const UiResourceSet& res = UiResourceSet::get();
    m_nLineCount = 0;

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("summaryTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(tableText(489));
    m_title->setFont(res.font(UiResourceSet::FontTitle));
    if (!Theme::isDark()) {
        QPalette pal = m_title->palette();
        pal.setColor(QPalette::WindowText, Theme::accent());
        m_title->setPalette(pal);
    }
    const int scale = theApp().m_nScalePercent;
    m_titleGeom = QRect(scale < 125 ? -80 : -60, 10, 350, 50);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("summaryMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(res.font(UiResourceSet::FontSubtitle));
    m_messageGeom = QRect(-60, 60, 350, 40);

    m_separator = new QFrame(this);
    m_separator->setFrameShape(QFrame::NoFrame);
    m_separator->setAutoFillBackground(true);
    QPalette sepPal = m_separator->palette();
    sepPal.setColor(QPalette::Window, Theme::isDark() ? QColor(70, 70, 70) : QColor(214, 214, 214));
    m_separator->setPalette(sepPal);

    switch (m_nMode) {
    case ModeFreeSpace:
        m_message->setText(tableText(657));
        m_messageGeom = QRect(-180, 60, 450, 40);
        break;
    case ModeVolume:
        m_message->setText(tableText(658));
        m_messageGeom = QRect(-130, 60, 350, 40);
        break;
    case ModeFiles:
        m_messageGeom = QRect(-40, 60, 350, 40);
        break;
    default:
        break;
    }

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("summaryHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setText(tableText(490));
    m_heading->setFont(res.font(UiResourceSet::FontHeading));

    QStringList volumeHeaders{tableText(120)};
    if (m_nMode == ModeFreeSpace)
        volumeHeaders << tableText(492) << tableText(493) << tableText(494);
    else
        volumeHeaders << tableText(m_nMode == ModeDisk ? 846 : 492) << tableText(655) << tableText(656);
    volumeHeaders << tableText(383);
    m_volumeList = makeList(volumeHeaders);
    m_volumeList->setObjectName(QStringLiteral("summaryVolumeList"));

    m_fileList = makeList({tableText(120), tableText(499), tableText(493), tableText(500), tableText(383)});
    m_fileList->setObjectName(QStringLiteral("summaryFileList"));

    if (isVolumeMode(m_nMode))
        m_volumeList->show();
    else if (isFileMode(m_nMode))
        m_fileList->show();
    layoutControls();
}

void CEraserSummaryDlg::layoutControls()
{
    const int w = width();
    const int h = height();
    auto place = [w](QWidget* c, const QRect& g) { c->setGeometry(w / 2 + g.x(), g.y(), g.width(), g.height()); };
    place(m_title, m_titleGeom);
    place(m_message, m_messageGeom);
    m_separator->setGeometry(15, 100, qMin(621, qMax(0, w - 30)), 2);
    m_heading->setGeometry(15, 120, 250, 20);
    // The lists fill the page below the heading.
    const QRect listRect(15, 152, qMax(50, w - 30), qMax(50, h - 152 - 10));
    m_volumeList->setGeometry(listRect);
    m_fileList->setGeometry(listRect);
}

void CEraserSummaryDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void CEraserSummaryDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape must not act on the page as on a dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString CEraserSummaryDlg::MapStatus(const QString& status)
{
    // The engine reports some statuses by their English text whatever the UI language.
    if (status == tableText(664) || status == QLatin1String("Successful"))
        return tableText(662);
    if (status == tableText(666) || status == QLatin1String("Stopped"))
        return tableText(663);
    return status;
}

QString CEraserSummaryDlg::FormatVolumeCaption(const QString& text)
{
    const auto volumes = platform::volumes::listVolumes();
    const platform::volumes::Volume* volume = nullptr;
    const QString letter = driveOf(text, volumes, &volume);
    const QString drivePart = QStringLiteral(" (") + letter + QLatin1Char(')');
    const QString label = volume ? volume->label : QString();
    if (!label.isEmpty())
        return label + drivePart;
    auto& app = theApp();
    if (app.m_bDiskCaptionPending) {
        app.m_bDiskCaptionPending = 0;
        return app.m_strDiskCaption;
    }
    return QStringLiteral("Local Disk ") + drivePart;
}

void CEraserSummaryDlg::SetVolumeSpaceColumns(int row, const QString& volumePath)
{
    QTreeWidgetItem* item = m_volumeList->topLevelItem(row);
    if (!item)
        return;
    const auto volumes = platform::volumes::listVolumes();
    const platform::volumes::Volume* volume = nullptr;
    driveOf(volumePath, volumes, &volume);
    uint64_t total = 0;
    uint64_t freeBytes = 0;
    const QString path = volume ? volume->mountPoint : volumePath;
    if (!platform::volumes::diskSpace(path, &total, &freeBytes)) {
        total = 0;
        freeBytes = 0;
    }
    item->setText(2, FormatSize(static_cast<int64_t>(total)));
    item->setText(3, FormatSize(static_cast<int64_t>(freeBytes)));
}

void CEraserSummaryDlg::AddResultLine(const QString& text, const QString& status, qint64 v2, qint64 v1)
{
    const bool stopped = theApp().m_bStopRequested.load() != 0;
    if (isVolumeMode(m_nMode)) {
        if (stopped) {
            m_title->setText(tableText(659));
            m_message->setText(tableText(660));
            m_messageGeom = QRect(-140, 60, 450, 40);
        }
        ++m_nLineCount;
        auto* item = new QTreeWidgetItem(m_volumeList);
        item->setText(0, QStringLiteral("%1 .").arg(m_nLineCount));
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(1, FormatVolumeCaption(text));
        if (m_nMode == ModeFreeSpace) {
            SetVolumeSpaceColumns(m_volumeList->indexOfTopLevelItem(item), text);
        } else {
            item->setText(2, QString::number(v2));
            item->setText(3, QString::number(v1));
        }
        item->setText(4, MapStatus(status));
    } else if (isFileMode(m_nMode)) {
        if (stopped) {
            m_title->setText(tableText(661));
            m_titleGeom = QRect(-120, 10, 450, 50);
        }
        ++m_nLineCount;
        auto* item = new QTreeWidgetItem(m_fileList);
        item->setText(0, QStringLiteral("%1 .").arg(m_nLineCount));
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(1, text);
        item->setText(2, FormatSize(v2));
        item->setText(3, QStringLiteral("1"));
        item->setText(4, MapStatus(status));
        m_message->setText(FormatSize(v1) + QLatin1Char(' ') + tableText(665));
    } else {
        return;   // schedule and reports runs have no summary lines
    }
    layoutControls();
}

void CEraserSummaryDlg::OnResultLine(ResultRecordPtr record)
{
    if (!record)
        return;
    // Files and traces carry (run bytes, item size); volumes and disks (total, erased sectors).
    if (isVolumeMode(m_nMode))
        AddResultLine(record->strPath, record->strStatus, record->llFirst, record->llSecond);
    else
        AddResultLine(record->strPath, record->strStatus, record->llSecond, record->llFirst);
}

QString CEraserSummaryDlg::titleText() const { return m_title->text(); }
QString CEraserSummaryDlg::messageText() const { return m_message->text(); }

QTreeWidget* CEraserSummaryDlg::resultList() const
{
    return isFileMode(m_nMode) ? m_fileList : m_volumeList;
}
