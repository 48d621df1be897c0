/*
 * Shows the outcome of an erase run as a list with one numbered row per reported item, a title,
 * and a message that sums the run up. The mode given at construction decides whether the volume
 * list or the file list is used. Records come in through OnResultLine, which puts their numbers in
 * the order AddResultLine expects; that method fills the row and keeps the counters and the
 * removed bytes. FinishRun belongs after the last record, because it turns those counters into the
 * closing title and message. Changes to the texts end in layoutControls, since a longer message or
 * a note moves the list down.
 */
#include "ui/CEraserSummaryDlg.h"

#include "engine/RunController.h"

#include "ui/ColumnFit.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/ByteNames.h"
#include "platform/Volumes.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/Theme.h"
#include "ui/UiResourceSet.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>

namespace {

// Modes outside both groups get no result rows, and both lists stay hidden for them.
bool isFileMode(EraseMode mode) { return mode == EraseMode::Traces || mode == EraseMode::FilesFolders; }
bool isVolumeMode(EraseMode mode)
{
    return mode == EraseMode::FreeSpace || mode == EraseMode::Volume || mode == EraseMode::Disk;
}

// Looks the text up in the current interface language at each call, so comparisons against it
// depend on that language.
QString tableText(int id) { return LoadStringCurrent(id); }

// "X:" at the start of a text, or the letter of the volume mounted at (or holding) the path.
QString driveOf(const QString& text, const std::vector<platform::volumes::Volume>& volumes,
                const platform::volumes::Volume** found)
{
    *found = nullptr;
    // Only the first two characters count and the case is levelled: "c:/data" gives "C:".
    if (text.size() >= 2 && text[0].isLetter() && text[1] == QLatin1Char(':')) {
        const QString letter = text.left(2).toUpper();
        for (const auto& v : volumes)
            if (v.letter.compare(letter, Qt::CaseInsensitive) == 0)
                *found = &v;
        return letter;
    }
    // Only the mount point itself matches, with or without one slash at its end: "/mnt/data" and
    // "/mnt/data/" fit a volume mounted at /mnt/data, but "/mnt/data/sub" gives an empty text and
    // a null volume.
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

CEraserSummaryDlg::CEraserSummaryDlg(EraseMode mode, QWidget* parent) : QWidget(parent), m_nMode(mode)
{
    setObjectName(QStringLiteral("summaryPage"));
    BuildPage();
}

// Builds a hidden list with the look both modes share; BuildPage shows the one that fits. The
// wished and smallest column widths travel with the list as dynamic properties, so fitLists can
// work them out again for any page width.
QTreeWidget* CEraserSummaryDlg::makeList(const QStringList& headers)
{
    auto* list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setIndentation(0);
    list->setFont(UiResourceSet::get().font(UiResourceSet::FontText));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Long paths lose their middle, not their end: two files of one folder stay apart.
    list->setTextElideMode(Qt::ElideMiddle);
    list->setColumnCount(headers.size());
    list->setHeaderLabels(headers);
    list->header()->setSectionsClickable(false);
    list->header()->setStretchLastSection(true);
    // Narrower than the original five columns, so that the reason column is in sight without
    // scrolling; it takes the rest of the list's width.
    static constexpr int kWidths[] = {50, 180, 100, 100, 120};
    // A column is at least as wide as its title ("Erased Sector" and its translations).
    const QFontMetrics titleMetrics(list->header()->font());
    QVariantList desired;
    QVariantList least;
    for (int c = 0; c < headers.size(); ++c) {
        // The 20 pixels are room around the title. With a title 130 pixels wide, column 2 wants
        // max(100, 150) = 150 but may shrink to 100; a sixth column has no entry in kWidths and
        // uses its title width for both.
        const int wanted = titleMetrics.horizontalAdvance(headers.at(c)) + 20;
        if (c < 5)
            list->setColumnWidth(c, std::max(kWidths[c], wanted));
        desired << (c < 5 ? std::max(kWidths[c], wanted) : wanted);
        // The name or path column gives up most: its texts are shortened in the middle anyway.
        least << (c == 1 ? std::min(kWidths[c], 100) : c < 5 ? kWidths[c] : wanted);
    }
    // What each column wants and the least it keeps; the page's width decides (fitLists).
    list->setProperty("desiredWidths", desired);
    list->setProperty("leastWidths", least);
    list->headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    list->hide();
    return list;
}

// Creates every widget once, in the language and theme in force at that moment. Both lists are
// made whatever the mode, so the layout code needs no null checks.
void CEraserSummaryDlg::BuildPage()
{
    const UiResourceSet& res = UiResourceSet::get();
    m_nLineCount = 0;

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("summaryTitle"));
    // Plain text keeps Qt from reading characters such as "<" in a text as markup; the other
    // labels are set the same way.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setText(tableText(ids::kProcessCompleted));
    m_title->setFont(res.font(UiResourceSet::FontTitle));
    if (!Theme::isDark()) {
        QPalette pal = m_title->palette();
        pal.setColor(QPalette::WindowText, Theme::accent());
        m_title->setPalette(pal);
    }

    // The message spans the page and wraps, so no language loses its end.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("summaryMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setWordWrap(true);
    m_message->setFont(res.font(UiResourceSet::FontSubtitle));

    m_separator = new QFrame(this);
    // With no frame shape, the line is just the widget's filled background, two pixels high in
    // layoutControls.
    m_separator->setFrameShape(QFrame::NoFrame);
    m_separator->setAutoFillBackground(true);
    QPalette sepPal = m_separator->palette();
    sepPal.setColor(QPalette::Window, Theme::isDark() ? QColor(70, 70, 70) : QColor(214, 214, 214));
    m_separator->setPalette(sepPal);

    // The mode's message is given when the run has ended and its outcome is known.

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("summaryHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setText(tableText(ids::kErasureSummary));
    m_heading->setFont(res.font(UiResourceSet::FontHeading));

    m_recordNote = new QLabel(this);
    m_recordNote->setObjectName(QStringLiteral("summaryRecordNote"));
    m_recordNote->setTextFormat(Qt::PlainText);
    m_recordNote->setWordWrap(true);
    m_recordNote->setFont(res.font(UiResourceSet::FontText));
    QPalette notePal = m_recordNote->palette();
    notePal.setColor(QPalette::WindowText, Theme::stopRed());
    m_recordNote->setPalette(notePal);
    m_recordNote->hide();

    // Both kinds of list have six columns with the status in column 4 and the reason in column 5;
    // AddResultLine relies on these positions when it fills either list.
    QStringList volumeHeaders{tableText(ids::kNumberColumn)};
    if (m_nMode == EraseMode::FreeSpace)
        volumeHeaders << tableText(ids::kVolume) << tableText(ids::kTotalSize) << tableText(ids::kFreeSpace);
    else
        volumeHeaders << tableText(m_nMode == EraseMode::Disk ? ids::kDisk : ids::kVolume)
                      << tableText(ids::kTotalSectors) << tableText(ids::kErasedSectors);
    volumeHeaders << tableText(ids::kStatus) << tableText(ids::kReasonColumn);
    m_volumeList = makeList(volumeHeaders);
    m_volumeList->setObjectName(QStringLiteral("summaryVolumeList"));

    m_fileList = makeList({tableText(ids::kNumberColumn), tableText(ids::kName), tableText(ids::kTotalSize),
                           tableText(ids::kFile), tableText(ids::kStatus), tableText(ids::kReasonColumn)});
    m_fileList->setObjectName(QStringLiteral("summaryFileList"));
    // Every file row counts one file: a narrow column says it.
    {
        const int narrow = std::max(55, QFontMetrics(m_fileList->header()->font()).horizontalAdvance(
                                            m_fileList->headerItem()->text(3)) + 20);
        m_fileList->setColumnWidth(3, narrow);
        // The properties must change along with the column, because fitLists reads them at each
        // layout and would otherwise work with the old width. Equal wished and smallest values
        // keep this column from giving up space.
        QVariantList desired = m_fileList->property("desiredWidths").toList();
        QVariantList least = m_fileList->property("leastWidths").toList();
        desired[3] = narrow;
        least[3] = narrow;
        m_fileList->setProperty("desiredWidths", desired);
        m_fileList->setProperty("leastWidths", least);
    }

    if (isVolumeMode(m_nMode))
        m_volumeList->show();
    else if (isFileMode(m_nMode))
        m_fileList->show();
    // Has to come last: it places all the widgets created above.
    layoutControls();
}

// Places everything from top to bottom by hand, each position following from the height above it.
// Call it after any change to the message or the note. The qMax floors keep sizes usable while the
// page is still very small.
void CEraserSummaryDlg::layoutControls()
{
    const int w = width();
    const int h = height();
    const int inner = qMax(50, w - 30);
    m_title->setGeometry(15, 10, inner, 50);
    // The message takes the lines its text needs in the page's language; what follows moves down.
    const int messageHeight = qMax(40, m_message->heightForWidth(inner));
    m_message->setGeometry(15, 58, inner, messageHeight);
    // A message of up to 40 pixels leaves the separator at 100 and the list at 152; one of 60
    // pixels moves them to 120 and 172.
    const int separatorY = qMax(100, 58 + messageHeight + 2);
    m_separator->setGeometry(15, separatorY, qMax(0, w - 30), 2);
    m_heading->setGeometry(15, separatorY + 20, inner, 24);
    int listTop = separatorY + 52;
    // isVisibleTo asks whether the note would show once the page does, so the layout is also right
    // before the page is on screen. A note 20 pixels high moves the list from 152 to 170 when the
    // separator is at 100.
    if (m_recordNote->isVisibleTo(this)) {
        const int noteHeight = qMax(20, m_recordNote->heightForWidth(inner));
        m_recordNote->setGeometry(15, separatorY + 46, inner, noteHeight);
        listTop = separatorY + 50 + noteHeight;
    }
    // The lists fill the page below the heading.
    const QRect listRect(15, listTop, qMax(50, w - 30), qMax(50, h - listTop - 10));
    m_volumeList->setGeometry(listRect);
    m_fileList->setGeometry(listRect);
    fitLists();
}

void CEraserSummaryDlg::fitLists()
{
    // Every column in sight without scrolling sideways, the reason column taking what is left.
    for (QTreeWidget* list : {m_volumeList, m_fileList}) {
        std::vector<int> desired;
        std::vector<int> least;
        for (const QVariant& v : list->property("desiredWidths").toList())
            desired.push_back(v.toInt());
        for (const QVariant& v : list->property("leastWidths").toList())
            least.push_back(v.toInt());
        // The scroll bar takes its width from the columns only while it is shown, so the result
        // can change as rows are added.
        const int scrollBar = list->verticalScrollBar()->isVisibleTo(list) ? list->verticalScrollBar()->sizeHint().width() : 0;
        FitColumns(list->header(), desired, least, list->columnCount() - 1,
                   list->width() - 2 * list->frameWidth() - scrollBar);
    }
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
        // Accepting the event keeps Qt from passing the key on to the parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Turns the engine's wording into the one shown on this page: "Successful" becomes the completed
// text and "Stopped" the aborted text. Anything else, such as a failure text, passes through
// unchanged.
QString CEraserSummaryDlg::MapStatus(const QString& status)
{
    // The engine reports some statuses by their English text whatever the UI language.
    if (status == tableText(ids::kSuccessful) || status == QLatin1String("Successful"))
        return tableText(ids::kCompleted);
    if (status == tableText(ids::kStopped) || status == QLatin1String("Stopped"))
        return tableText(ids::kAborted);
    if (status == QLatin1String("Ignored"))
        return tableText(ids::kIgnoredResult);
    return status;
}

// Takes raw and already mapped statuses alike. "Successful" is mapped first and then matches; the
// English "Completed" passes through the mapping and matches the literal, whatever the interface
// language.
bool CEraserSummaryDlg::IsCompletedStatus(const QString& status)
{
    const QString shown = MapStatus(status);
    return shown == tableText(ids::kCompleted) || shown == QLatin1String("Completed");
}

// Builds the name shown for a volume, trying in turn the device's label, the mounted volume's
// label, a waiting disk caption, and the general local disk text. May use up the waiting caption,
// so calling it twice can give two different results.
QString CEraserSummaryDlg::FormatVolumeCaption(const QString& text)
{
    // Must stay alive to the end of the method, because volume points into it.
    const auto volumes = platform::volumes::listVolumes();
    const platform::volumes::Volume* volume = nullptr;
    const QString letter = driveOf(text, volumes, &volume);
    // A volume that is not mounted has no letter: its device names it.
    if (!volume && text.startsWith(QLatin1String("/dev/"))) {
        // The probe may give nothing; the general text then stands in for the label. A device
        // /dev/sdb1 labelled Data reads "Data (/dev/sdb1)".
        const auto probe = platform::volumes::probeDevice(text);
        const QString label = probe ? probe->label : QString();
        return (label.isEmpty() ? tableText(ids::kLocalDisk) : label) + QStringLiteral(" (") + text
               + QLatin1Char(')');
    }
    const QString drivePart = QStringLiteral(" (") + letter + QLatin1Char(')');
    const QString label = volume ? volume->label : QString();
    if (!label.isEmpty())
        return label + drivePart;
    auto& app = theApp();
    // The flag makes the caption good for one use: it is cleared before the caption is returned,
    // so the next volume without a label does not inherit it.
    if (app.m_bDiskCaptionPending) {
        app.m_bDiskCaptionPending = 0;
        return app.m_strDiskCaption;
    }
    return tableText(ids::kLocalDisk) + QLatin1Char(' ') + drivePart;
}

// Fills the total and free columns from the file system as it is when the row is added, not from
// the record. A row that does not exist is ignored.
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
    // Prefers the mount point, since the text may be only a drive letter; without a known volume
    // the given path is asked directly.
    const QString path = volume ? volume->mountPoint : volumePath;
    // A failed query shows both sizes as zero, whatever was written to the variables.
    if (!platform::volumes::diskSpace(path, &total, &freeBytes)) {
        total = 0;
        freeBytes = 0;
    }
    item->setText(2, DisplaySize(static_cast<int64_t>(total)));
    item->setText(3, DisplaySize(static_cast<int64_t>(freeBytes)));
}

// Rewrites the whole message from m_llRemovedBytes and m_strOutcome, so it can run after every
// row. The second line appears once FinishRun has set an outcome.
void CEraserSummaryDlg::updateFileMessage()
{
    // Only what was erased counts as removed: a stopped or failed file is still there.
    QString text = DisplaySize(m_llRemovedBytes) + QLatin1Char(' ') + tableText(ids::kRemoved);
    if (!m_strOutcome.isEmpty())
        text += QLatin1Char('\n') + m_strOutcome;
    m_message->setText(text);
}

// The run is asked at each result line whether a stop was requested, so set it before the first
// one. Null is allowed and reads as not stopped.
void CEraserSummaryDlg::SetRun(const RunController* run)
{
    m_run = run;
}

// Adds one row and updates the counters. In the volume modes v2 and v1 are the total and erased
// sectors, except that free space rows read their sizes from the file system; in the file modes v2
// is the item's size and v1 is not used.
void CEraserSummaryDlg::AddResultLine(const QString& text, const QString& status, qint64 v2, qint64 v1,
                                      const QString& reason)
{
    const bool stopped = m_run && m_run->stopRequested();
    const bool completed = IsCompletedStatus(status);
    // An item skipped on purpose (on the ignore list) is neither erased nor a failure.
    const bool ignored = status == QLatin1String("Ignored") || status == tableText(ids::kIgnoredResult);
    QTreeWidgetItem* item = nullptr;
    if (isVolumeMode(m_nMode)) {
        // Shows the stop as soon as a row arrives, without waiting for FinishRun, which sets the
        // final texts again.
        if (stopped) {
            m_title->setText(tableText(ids::kProcessAborted));
            m_message->setText(tableText(ids::kAbortedByUser));
        }
        ++m_nLineCount;
        item = new QTreeWidgetItem(m_volumeList);
        item->setText(0, QStringLiteral("%1 .").arg(m_nLineCount));
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        // Disk mode with an empty text takes the application's disk caption. Otherwise a caption
        // stored for this text comes first, and FormatVolumeCaption, which looks the volume up
        // anew, is the last resort.
        const QString caption = m_nMode == EraseMode::Disk && !theApp().m_strDiskCaption.isEmpty() && text.isEmpty()
                                    ? theApp().m_strDiskCaption
                                : m_volumeCaptions.contains(text) ? m_volumeCaptions.value(text)
                                                                  : FormatVolumeCaption(text);
        // Cleared even if the caption came from elsewhere, so that a later FormatVolumeCaption
        // call does not pick up a leftover one.
        if (m_nMode == EraseMode::Disk)
            theApp().m_bDiskCaptionPending = 0;
        item->setText(1, caption);
        item->setToolTip(1, caption);
        if (m_nMode == EraseMode::FreeSpace) {
            SetVolumeSpaceColumns(m_volumeList->indexOfTopLevelItem(item), text);
        } else {
            item->setText(2, QString::number(v2));
            item->setText(3, QString::number(v1));
        }
    } else if (isFileMode(m_nMode)) {
        if (stopped)
            m_title->setText(tableText(ids::kErasureAborted));
        ++m_nLineCount;
        item = new QTreeWidgetItem(m_fileList);
        item->setText(0, QStringLiteral("%1 .").arg(m_nLineCount));
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        // A name that is not UTF-8 is shown as the records hold it, never as U+FFFD.
        const QString shown = platform::names::toRecordText(text);
        item->setText(1, shown);
        item->setToolTip(1, shown);
        item->setText(2, DisplaySize(v2));
        item->setText(3, QStringLiteral("1"));
        // Two completed files of 300 and 200 bytes bring the total to 500; a stopped file of 100
        // bytes leaves it there.
        if (completed)
            m_llRemovedBytes += v2;
    } else {
        return;   // schedule and reports runs have no summary lines
    }
    item->setText(4, MapStatus(status));
    if (!completed && !ignored) {
        item->setText(5, reason);
        item->setToolTip(5, reason);
        item->setToolTip(4, reason);
        item->setForeground(4, Theme::stopRed());
        // The reason also gets a line of its own across the whole list, below its item, so
        // that a long one is read in full.
        if (!reason.isEmpty()) {
            // Made as a child, so it does not count as a top-level row and the line numbers stay
            // one per item. It must already be in the tree before it can span the columns.
            auto* why = new QTreeWidgetItem(item);
            why->setFirstColumnSpanned(true);
            why->setText(0, QStringLiteral("        \u2192 ") + reason);
            why->setToolTip(0, reason);
            why->setForeground(0, Theme::stopRed());
            // Enabled but not selectable: only the item rows can be selected.
            why->setFlags(Qt::ItemIsEnabled);
            item->setExpanded(true);
        }
    }
    // An ignored item enters neither counter, while a status that is neither completed nor
    // ignored, "Stopped" included, counts as failed.
    if (completed)
        ++m_nCompleted;
    else if (!ignored)
        ++m_nFailed;
    // Needs the byte total updated above, and must come before the layout, which measures the new
    // message.
    if (isFileMode(m_nMode))
        updateFileMessage();
    layoutControls();
}

// Sets the closing title and message. A stop outranks failures: a stopped run is reported as
// aborted even if some items failed.
void CEraserSummaryDlg::FinishRun(bool stopped)
{
    // Ignored items are left out: 7 completed, 1 failed and 2 ignored give "1" and "8" as the two
    // numbers of the failure message.
    const int total = m_nCompleted + m_nFailed;
    if (stopped) {
        // The file modes leave the outcome empty here, so their message is only the bytes removed
        // so far.
        m_title->setText(tableText(isFileMode(m_nMode) ? ids::kErasureAborted : ids::kProcessAborted));
        m_strOutcome = isFileMode(m_nMode) ? QString() : tableText(ids::kAbortedByUser);
    } else if (m_nFailed > 0) {
        m_title->setText(tableText(ids::kCompletedWithFailures));
        m_strOutcome = tableText(ids::kFailuresMessage).arg(m_nFailed).arg(total);
    } else {
        m_title->setText(tableText(ids::kProcessCompleted));
        m_strOutcome = m_nMode == EraseMode::FreeSpace ? tableText(ids::kFreeSpaceErased)
                       : m_nMode == EraseMode::Volume  ? tableText(ids::kVolumeErased)
                                                : QString();
    }
    if (!stopped && m_nMode == EraseMode::Traces && foundNothing()) {
        // No trace was there to erase: said in words, not as "0 bytes removed".
        m_message->setText(tableText(ids::kNothingFoundToErase));
        layoutControls();
        // Leaves early because updateFileMessage would replace this text with the byte total.
        return;
    }
    if (isFileMode(m_nMode))
        updateFileMessage();
    else
        m_message->setText(m_strOutcome);
    layoutControls();
}

// Shows the given text as the note and marks the record incomplete; an empty text does the
// reverse. It shares the label and the flag with SetRecordIncomplete, so the later call of the two
// wins.
void CEraserSummaryDlg::SetRecordNote(const QString& note)
{
    m_bRecordIncomplete = !note.isEmpty();
    m_recordNote->setText(note);
    m_recordNote->setVisible(!note.isEmpty());
    layoutControls();
}

// Same effect with the standard notice. Passing false also removes a text set through
// SetRecordNote.
void CEraserSummaryDlg::SetRecordIncomplete(bool incomplete)
{
    m_bRecordIncomplete = incomplete;
    m_recordNote->setText(incomplete ? tableText(ids::kRecordIncompleteNotice) : QString());
    m_recordNote->setVisible(incomplete);
    layoutControls();
}

// Touches widgets, so it must run on the user-interface thread. A null record is skipped. The two
// numbers swap places by mode: a volume record (1000, 990) shows 1000 total and 990 erased
// sectors, while a file record (5000, 200) shows a size of 200 bytes.
void CEraserSummaryDlg::OnResultLine(ResultRecordPtr record)
{
    if (!record)
        return;
    // Files and traces carry (run bytes, item size); volumes and disks (total, erased sectors).
    if (isVolumeMode(m_nMode))
        AddResultLine(record->strPath, record->strStatus, record->llFirst, record->llSecond,
                      record->strReason);
    else
        AddResultLine(record->strPath, record->strStatus, record->llSecond, record->llFirst,
                      record->strReason);
}

QString CEraserSummaryDlg::titleText() const { return m_title->text(); }
QString CEraserSummaryDlg::messageText() const { return m_message->text(); }

// Modes without result rows get the volume list, which is hidden and empty for them.
QTreeWidget* CEraserSummaryDlg::resultList() const
{
    return isFileMode(m_nMode) ? m_fileList : m_volumeList;
}
