/*
 * Presents one erasure run at a time around the RunController it owns. OnInitDialog ends an
 * earlier run, takes the totals, resets labels and flags and hands the jobs over; from then on the
 * controller's signals, connected once in the constructor, update the labels and the bar, open
 * message boxes or are relayed to listeners. Both ways of closing pass through stopRunForClose,
 * which sets m_bCloseWhenFinished for the finished handler to act on. The text helpers are static
 * and take the language as an argument, so they work without a dialog.
 */
#include "ui/WipingWizard.h"

#include "app/StringIds.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "engine/VolumeOperations.h"

#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

namespace {

QString uiText(int language, int id)
{
    return StringTable::instance().text(language, id);
}

// The question before a running erasure is stopped by closing its dialog.
QString stopQuestion(int language)
{
    static const char* const kTexts[] = {
        "Stop the erasure? The item being erased now is left incomplete.",
        "Löschung abbrechen? Das gerade bearbeitete Element bleibt unvollständig.",
        "Arrêter l'effacement ? L'élément en cours reste incomplet.",
        "消去を中止しますか？ 処理中の項目は不完全なまま残ります。",
        "¿Detener el borrado? El elemento en curso quedará incompleto.",
        "Interrompere la cancellazione? L'elemento in corso resterà incompleto.",
        "Wissen stoppen? Het item dat nu wordt gewist, blijft onvolledig.",
    };
    return QString::fromUtf8(kTexts[language >= 0 && language <= 6 ? language : 0]);
}

} // namespace

WipingWizard::WipingWizard(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WipingWizard"));
    // 417 × 265 dialog units.
    resize(626, 431);
    // Qt stacks a later sibling above an earlier one. The picture covers y 120 to 254 and the
    // heading starts between 190 and 240, so the picture has to be created first or it would lie
    // over the heading.
    m_pictureStatic = new QLabel(this);
    m_headingStatic = new QLabel(this);
    m_statusStatic = new QLabel(this);
    m_infoStatic = new QLabel(this);
    m_percentStatic = new QLabel(this);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    m_headingStatic->setObjectName(QStringLiteral("heading"));
    m_statusStatic->setObjectName(QStringLiteral("status"));
    m_percentStatic->setObjectName(QStringLiteral("percent"));
    m_infoStatic->setObjectName(QStringLiteral("details"));
    m_infoStatic->setWordWrap(true);
    m_infoStatic->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Last, because the status text is connected straight to m_statusStatic, which must exist by
    // then. Done here and not per run, since a second set of connections would deliver each signal
    // twice.
    connectRun();
}

WipingWizard::~WipingWizard()
{
    // The run's handlers reach the labels and flags of this object, so the worker has to end while
    // they still exist.
    stopAndWait();
}

QString WipingWizard::headingText(EraseMode mode, int language)
{
    switch (mode) {
    // A doubled ampersand is how shortcut-aware text writes a literal one. A label without a buddy
    // does no such decoding and would show both.
    case EraseMode::Traces: return uiText(language, ids::kErasingTraces).replace(QStringLiteral("&&"), QStringLiteral("&"));
    case EraseMode::FreeSpace: return uiText(language, ids::kErasingFreeSpace).replace(QStringLiteral("&&"), QStringLiteral("&"));
    case EraseMode::FilesFolders: return uiText(language, ids::kErasingFilesAndFolders).replace(QStringLiteral("&&"), QStringLiteral("&"));
    case EraseMode::Volume: return uiText(language, ids::kErasingVolume).replace(QStringLiteral("&&"), QStringLiteral("&"));
    default: break;
    }
    static const char* const kErasing[] = {nullptr,   "Löschen",       "Effacement", "消去",
                                           "borrando", "Cancellazione", "Wissen"};
    if (language >= 1 && language <= 6)
        return QString::fromUtf8(kErasing[language]);
    return uiText(0, ids::kErasing);
}

void WipingWizard::layoutControls(EraseMode mode, int language)
{
    const int w = width();
    const bool german = language == 1;
    m_pictureStatic->setGeometry(270, 120, 322, 134);
    const int headingY = mode == EraseMode::Traces         ? 240
                         : mode == EraseMode::FreeSpace    ? 210
                         : mode == EraseMode::FilesFolders ? 190
                                                           : 230;
    m_headingStatic->setGeometry(230, headingY, 300, 40);
    if (german && mode != EraseMode::Volume)
        m_statusStatic->setGeometry(50, 280, 550, 30);
    else if (mode == EraseMode::Traces)
        m_statusStatic->setGeometry(50, 270, w - 80, 40);
    else if (mode == EraseMode::FilesFolders)
        m_statusStatic->setGeometry(70, 280, w - 80, 30);
    else if (mode == EraseMode::FreeSpace)
        m_statusStatic->setGeometry(140, 280, 400, 30);
    else if (mode == EraseMode::Volume)
        m_statusStatic->setGeometry(195, 280, 400, 30);
    else
        m_statusStatic->setGeometry(0, 280, w, 30);
    m_percentStatic->setGeometry(290, german ? 328 : 310, 50, 20);
    m_progressBar->setGeometry(50, german ? 355 : 330, w - 80, 10);
    // The run's details under the bar: two lines, clear of the bar in every language.
    m_infoStatic->setGeometry(50, m_progressBar->geometry().bottom() + 10, w - 80, 48);
}

void WipingWizard::OnInitDialog(QList<ErasureWorker::Job> jobs, ErasureWorker::Settings settings,
                                RunRecorder& recorder, QWidget* summaryPage)
{
    stopAndWait();
    m_summaryPage = summaryPage;

    // Totals and language are read before m_run.start, because the moves there leave jobs and
    // settings without dependable content.
    const RunController::Totals totals = RunController::totalsOf(jobs, settings);
    m_nRunAlgorithm = totals.algorithm;
    m_nRunVerification = totals.verification;
    m_llTotalBytes = totals.bytes;

    const int runLanguage = settings.nLanguage;
    layoutControls(settings.nMode, settings.nLanguage);
    m_headingStatic->setText(headingText(settings.nMode, settings.nLanguage));
    m_statusStatic->clear();
    m_infoStatic->clear();
    m_percentStatic->clear();
    m_progressBar->setValue(0);
    m_progressBar->show();

    m_bFinished = false;
    // A flag left over from an earlier run would make stopRunForClose refuse a close without
    // asking.
    m_bCloseWhenFinished = false;
    m_nLanguage = runLanguage;
    // Free-space, volume and disk jobs go to the volume erasers (disk identity as the page showed it).
    m_run.start(std::move(jobs), std::move(settings), recorder, VolumeOperations::fromApp(theApp()));
}

void WipingWizard::connectRun()
{
    connect(&m_run, &RunController::progress, this, &WipingWizard::OnProgress);
    connect(&m_run, &RunController::runProgress, this, &WipingWizard::OnRunProgress);
    connect(&m_run, &RunController::resultLine, this, &WipingWizard::resultLine);
    connect(&m_run, &RunController::statusText, m_statusStatic, &QLabel::setText);
    // The worker never waits for the user: its messages open a box that does not block it.
    connect(&m_run, &RunController::workerMessage, this,
            [this](const QString& text) {
                // This page is deleted when the run ends, often before the user has read the
                // box: the box belongs to the window that holds the page.
                QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
                auto* box = new QMessageBox(QMessageBox::Warning, theApp().m_strAppTitle, text,
                                            QMessageBox::Ok, owner);
                box->setObjectName(QStringLiteral("workerMessageBox"));
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
            });
    connect(&m_run, &RunController::finished, this, [this](int notCancelled) {
        m_bFinished = true;
        emit eraseFinished(notCancelled);
        OnEraseFinished();
        // A close asked for during the run completes now that the worker has ended.
        if (m_bCloseWhenFinished) {
            m_bCloseWhenFinished = false;
            // The base class call skips the reject() override, so the user is not asked about
            // stopping again.
            QDialog::done(QDialog::Rejected);
        }
    });
}

// Leaves the display as it was for a null record, for a total of zero, which cannot be divided by,
// and for a result outside 0 to 100. The division truncates: 999 of 1000 bytes is 99, and 100
// appears when all bytes are done.
void WipingWizard::OnProgress(ProgressRecordPtr record)
{
    if (!record || record->llBytesTotal == 0)
        return;
    const int64_t p = record->llBytesDone * 100 / record->llBytesTotal;
    if (p < 0 || p > 100)
        return;
    m_progressBar->setValue(int(p));
    m_percentStatic->setText(QString::number(p) + QLatin1Char('%'));
}

// The minutes are padded when hours stand before them: 3723 seconds gives h 1, m 62 % 60 = 2, sec
// 3, so "1:02:03"; 125 seconds gives "2:05".
QString WipingWizard::durationText(int64_t seconds)
{
    const int64_t h = seconds / 3600;
    const int64_t m = seconds / 60 % 60;
    const int64_t sec = seconds % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(m, h > 0 ? 2 : 1, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return h > 0 ? QStringLiteral("%1:").arg(h) + mmss : mmss;
}

QString WipingWizard::progressDetails(const RunController::Progress& progress, int language)
{
    QStringList first;
    // Left out unless both numbers are positive. The name goes in last, because a percent sequence
    // inside it would otherwise be filled by a later arg().
    if (progress.pass > 0 && progress.passCount > 0)
        first << uiText(language, ids::kProgressPass).arg(progress.pass).arg(progress.passCount).arg(progress.passName);
    first << uiText(language, ids::kProgressFailedItems).arg(InterfaceLocale().toString(qlonglong(progress.failedItems)));
    QStringList second;
    if (progress.bytesPerSecond > 0)
        second << uiText(language, ids::kProgressSpeed).arg(DisplaySize(int64_t(progress.bytesPerSecond)));
    // A negative value means that there is no estimate; 0 is a real value and shows as "0:00".
    second << (progress.secondsLeft >= 0 ? uiText(language, ids::kProgressTimeLeft).arg(durationText(progress.secondsLeft))
                                         : uiText(language, ids::kProgressTimeLeftEstimating));
    static const QString dot = QStringLiteral("  \u00b7  ");
    return first.join(dot) + QLatin1Char('\n') + second.join(dot);
}

void WipingWizard::OnRunProgress(const RunController::Progress& progress)
{
    m_infoStatic->setText(progressDetails(progress, m_nLanguage));
}

// m_summaryPage is a QPointer, so a page deleted during the run reads as null and is skipped.
void WipingWizard::OnEraseFinished()
{
    m_progressBar->hide();
    hide();
    if (m_summaryPage)
        m_summaryPage->show();
}

bool WipingWizard::isRunning() const
{
    return m_run.isRunning();
}

void WipingWizard::requestStop()
{
    m_run.requestStop();
}

void WipingWizard::stopAndWait()
{
    m_run.stopAndWait();
}

QString WipingWizard::stopQuestionText(int language)
{
    return stopQuestion(language);
}

// Blocks its caller in a nested event loop, in which the run's signals still arrive. Dismissing
// the box counts as a no.
bool WipingWizard::confirmStop()
{
    return QMessageBox::question(this, theApp().m_strAppTitle, stopQuestion(m_nLanguage))
           == QMessageBox::Yes;
}

bool WipingWizard::stopRunForClose()
{
    if (!isRunning())
        return true;
    // Asked already: the run is winding down and the dialog closes at its end.
    if (m_bCloseWhenFinished)
        return false;
    const bool stop = confirmStop();
    // The run may have ended while the question was open.
    if (!isRunning())
        return true;
    if (!stop)
        return false;
    // Set before requestStop, so the finished handler finds it however soon the run ends.
    m_bCloseWhenFinished = true;
    requestStop();
    return false;
}

void WipingWizard::closeEvent(QCloseEvent* event)
{
    if (!stopRunForClose()) {
        event->ignore();
        return;
    }
    // QDialog::closeEvent calls reject() for a visible dialog, which passes through
    // stopRunForClose again; with no run active that returns true without a question.
    QDialog::closeEvent(event);
}

void WipingWizard::reject()
{
    if (!stopRunForClose())
        return;
    QDialog::reject();
}

// Keeps the start of the folder and the whole file name, with "/.../" between them.
// "/home/user/documents/projects/archive/2020/report-final.pdf" has 59 characters; gap, name and
// extension take 21, which leaves k = 29; the cut "/home/user/documents/projects" goes back to its
// last slash, giving "/home/user/documents/.../report-final.pdf".
QString WipingWizard::ShortenPath(const QString& path, int maxLength, int nameLength)
{
    const int kMax = maxLength;
    if (path.size() <= kMax)
        return path;
    const QString gap = QStringLiteral("/.../");
    // Parts: drive (none on this system), folder with its separators, name, extension.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString name = dot <= 0 ? file : file.left(dot);
    const QString ext = dot <= 0 ? QString() : file.mid(dot);

    const QString r = (folder.size() > 5 ? gap : folder) + name + ext;
    // Too long even with the folder replaced, so the name is cut as well. With the defaults and
    // ".pdf" it keeps 33 - 4 = 29 characters, and the result has 5 + 29 + 3 + 4 = 41. The max()
    // matters for a long extension: left() with a negative count returns the whole name.
    if (r.size() > kMax)
        return gap + name.left(std::max<qsizetype>(0, nameLength - ext.size())) + QStringLiteral("...") + ext;
    const qsizetype k = std::max<qsizetype>(0, kMax - r.size());
    QString cut = folder.size() > k ? folder.left(k) : folder;
    const qsizetype last = cut.lastIndexOf(QLatin1Char('/'));
    cut = last < 0 ? QString() : cut.left(last);
    return cut + gap + name + ext;
}
