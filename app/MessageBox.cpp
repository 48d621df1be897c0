/*
 * Routes each message either to the installed presenter or to stderr with a default answer.
 * ShowMessage packs its arguments into one request, takes a copy of the presenter and picks the
 * route: stderr, a direct call on the GUI thread, or a blocking handover from another thread. The
 * presenter is shared under a mutex, the non-interactive flag is an atomic.
 */
#include "app/MessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

QMutex g_presenterMutex;
MessagePresenter g_presenter;
std::atomic<bool> g_nonInteractive{false};

MessagePresenter currentPresenter()
{
    // The lock covers only the copy. The presenter runs after its release, so a box that itself
    // calls ShowMessage does not block on this non-recursive mutex.
    QMutexLocker lock(&g_presenterMutex);
    return g_presenter;
}

int answerOnStderr(const MessageRequest& r)
{
    // The parts are joined by ": ", except after a part that already ends its sentence (a note
    // ending "nothing was erased." followed by the outcome would read ".:").
    QString line = r.caption;
    // Empty parts add no separator: "Erase", "Nothing was erased." and "Disk full" give "Erase:
    // Nothing was erased. Disk full".
    for (const QString* part : {&r.detailText, &r.mainText}) {
        if (part->isEmpty())
            continue;
        if (!line.isEmpty()) {
            const QChar last = line.back();
            const bool sentenceEnd = last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?')
                                     || last == QChar(0x3002);
            line += sentenceEnd ? QStringLiteral(" ") : QStringLiteral(": ");
        }
        line += *part;
    }
    const QByteArray text = line.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    return DefaultMessageAnswer(r.layout);
}

} // namespace

int DefaultMessageAnswer(int layout)
{
    switch (layout) {
    case MB_LAYOUT_OK:
        return IDOK;
    case MB_LAYOUT_YES_NO:
        return IDNO;
    // Covers the three layouts with a Cancel button and any unknown value.
    default:
        return IDCANCEL;
    }
}

void SetMessagePresenter(MessagePresenter presenter)
{
    QMutexLocker lock(&g_presenterMutex);
    g_presenter = std::move(presenter);
}

void SetMessageBoxNonInteractive(bool nonInteractive)
{
    g_nonInteractive = nonInteractive;
}

bool IsMessageBoxNonInteractive()
{
    return g_nonInteractive;
}

int ShowMessage(QString caption, QString detailText, QString mainText, int iconId, int layout)
{
    const MessageRequest request{std::move(caption), std::move(detailText), std::move(mainText),
                                 iconId, layout};
    const MessagePresenter presenter = currentPresenter();
    QCoreApplication* app = QCoreApplication::instance();
    if (g_nonInteractive || !presenter || !app)
        return answerOnStderr(request);

    // A blocking queued call to the current thread would deadlock, so the GUI thread calls the
    // presenter directly.
    if (QThread::currentThread() == app->thread())
        return presenter(request);

    // Windows belong to the GUI thread: hand the request over and wait for the answer there.
    int result = IDCANCEL;
    // Capturing by reference works because this thread waits here until the lambda has finished.
    const bool invoked = QMetaObject::invokeMethod(
        app, [&] { result = presenter(request); }, Qt::BlockingQueuedConnection);
    if (!invoked)
        return answerOnStderr(request);
    return result;
}
