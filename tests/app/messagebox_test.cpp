/*
 * Drives ShowMessage through its two outcomes: handing a MessageRequest to an installed presenter,
 * or printing the text to stderr and returning the default answer of the layout. The second path
 * is taken when there is no presenter or when non-interactive mode is on. Presenter and mode
 * outlive a single call, so the fixture resets them after each test. The thread checks compare
 * against the thread of the QCoreApplication instance, which must exist before these tests run.
 */
#include "app/MessageBox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

class MessageBoxCore : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The presenters below are lambdas holding references to locals of their test. One left
        // installed would write to dead variables at the next ShowMessage.
        SetMessagePresenter(nullptr);
        SetMessageBoxNonInteractive(false);
    }
};

TEST_F(MessageBoxCore, DefaultAnswersNeverAgreeToAnything)
{
    // An OK-only layout offers no refusal, so IDOK is its answer; yes/no has no cancel button and
    // falls back to IDNO. The raw numbers 0 and 999 end in IDCANCEL.
    const struct { int layout, answer; } cases[] = {
        {MB_LAYOUT_OK, IDOK},
        {MB_LAYOUT_OK_CANCEL, IDCANCEL},
        {MB_LAYOUT_YES_NO, IDNO},
        {MB_LAYOUT_YES_NO_CANCEL, IDCANCEL},
        {MB_LAYOUT_PROCEED_CANCEL, IDCANCEL},
        {0, IDCANCEL},
        {999, IDCANCEL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultMessageAnswer(c.layout), c.answer) << c.layout;
}

TEST_F(MessageBoxCore, WithoutPresenterTheTextGoesToStderr)
{
    testing::internal::CaptureStderr();
    const int r = ShowMessage(QStringLiteral("Title"), QString(), QStringLiteral("Disk is busy."),
                              MB_ICON_WARNING, MB_LAYOUT_YES_NO);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, IDNO);
    EXPECT_NE(err.find("Title"), std::string::npos);
    EXPECT_NE(err.find("Disk is busy."), std::string::npos);
}

// The caption, the notes and the outcome on one line: joined by ": ", but a part that ends its
// sentence is followed by a space, never by ".:".
TEST_F(MessageBoxCore, StderrLineNeverDoublesTheSentenceEnd)
{
    testing::internal::CaptureStderr();
    ShowMessage(QStringLiteral("Vantrell File Eraser"), QStringLiteral("The list holds no path: nothing was erased."),
                QStringLiteral("The erasure could not start: nothing was erased."), MB_ICON_WARNING, MB_LAYOUT_OK);
    ShowMessage(QStringLiteral("Title"), QStringLiteral("a note"), QStringLiteral("Outcome."), MB_ICON_WARNING, MB_LAYOUT_OK);
    const std::string err = testing::internal::GetCapturedStderr();
    // The exact comparison also fixes the order caption, note, outcome and the single newline per
    // call. "Title" and "a note" lack a full stop and get ": ", while "erased." is followed by a
    // blank alone.
    EXPECT_EQ(err, "Vantrell File Eraser: The list holds no path: nothing was erased. The erasure could not start: "
                   "nothing was erased.\nTitle: a note: Outcome.\n");
}

TEST_F(MessageBoxCore, PresenterGetsTheRequestOnTheCallingGuiThread)
{
    MessageRequest seen;
    int calls = 0;
    SetMessagePresenter([&](const MessageRequest& r) {
        ++calls;
        seen = r;
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        return IDYES;
    });
    // IDYES is not the default of this layout, which is IDCANCEL, so it can only have come from
    // the presenter.
    EXPECT_EQ(ShowMessage(QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("M"), MB_ICON_QUESTION,
                          MB_LAYOUT_YES_NO_CANCEL),
              IDYES);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.caption, QStringLiteral("C"));
    EXPECT_EQ(seen.detailText, QStringLiteral("D"));
    EXPECT_EQ(seen.mainText, QStringLiteral("M"));
    EXPECT_EQ(seen.iconId, MB_ICON_QUESTION);
    EXPECT_EQ(seen.layout, MB_LAYOUT_YES_NO_CANCEL);
}

TEST_F(MessageBoxCore, WorkerWaitsForTheAnswerFromTheGuiThread)
{
    QThread* presenterThread = nullptr;
    SetMessagePresenter([&](const MessageRequest& r) {
        presenterThread = QThread::currentThread();
        return r.layout == MB_LAYOUT_PROCEED_CANCEL ? IDOK : IDCANCEL;
    });
    std::atomic<int> answer{-1};
    QThread* worker = QThread::create([&] {
        answer = ShowMessage(QStringLiteral("t"), QString(), QStringLiteral("go on?"), MB_ICON_QUESTION,
                             MB_LAYOUT_PROCEED_CANCEL);
    });
    // The worker's request is answered on this thread, so this thread has to process events
    // meanwhile. Blocking in wait() straight away would leave both threads waiting.
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // Ends the loop after ten seconds if the worker never finishes, so that the ASSERT below fails
    // instead of the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    ASSERT_TRUE(worker->wait(1000));
    delete worker;
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_EQ(presenterThread, QCoreApplication::instance()->thread());
}

TEST_F(MessageBoxCore, NonInteractiveModeNeverAsksThePresenter)
{
    int calls = 0;
    // Would answer IDOK if asked, so the IDCANCEL below is the layout's default.
    SetMessagePresenter([&](const MessageRequest&) { ++calls; return IDOK; });
    SetMessageBoxNonInteractive(true);
    testing::internal::CaptureStderr();
    const int r = ShowMessage(QStringLiteral("Vantrell File Eraser"), QString(),
                              QStringLiteral("Proceed with erasure?"), MB_ICON_QUESTION, MB_LAYOUT_PROCEED_CANCEL);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_NE(err.find("Proceed with erasure?"), std::string::npos);
}

} // namespace
