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
    QMutexLocker lock(&g_presenterMutex);
    return g_presenter;
}

int answerOnStderr(const MessageRequest& r)
{
    QString line = r.caption;
    if (!r.detailText.isEmpty())
        line += QLatin1String(": ") + r.detailText;
    if (!r.mainText.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral(": ")) + r.mainText;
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

    if (QThread::currentThread() == app->thread())
        return presenter(request);

    // Windows belong to the GUI thread: hand the request over and wait for the answer there.
    int result = IDCANCEL;
    const bool invoked = QMetaObject::invokeMethod(
        app, [&] { result = presenter(request); }, Qt::BlockingQueuedConnection);
    if (!invoked)
        return answerOnStderr(request);
    return result;
}
