/*
 * Checks the message box at two levels. Most tests build a CMessageBox directly from a caption, a
 * detail, a main text, a picture number and a layout number, and compare its geometry, focus,
 * texts and result. They use show and not a blocking call, so the test itself can send the click
 * or key and then read the result. The last test takes the whole path, from ShowMessage on a
 * worker thread to a modal box on the main thread and back. Scale and language come from the
 * shared application object and have to be set before a box is built.
 */
#include "app/MessageBox.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Expected places are counted from the right and bottom edges, so they follow a change of the box
// size. A 100 px button at W - 110 leaves 10 px to the edge.
constexpr int W = CMessageBox::kWidth;
constexpr int H = CMessageBox::kHeight;

class MessageBoxGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CVantrellFileEraserApp& app = theApp();
        // TearDown reads these back by index, so both places must keep the order scale, language,
        // UI language, theme.
        saved = {app.m_nScalePercent, app.m_nLanguage, app.m_wUiLangId, app.m_nTheme};
        savedTitle = app.m_strAppTitle;
        // The caption test relies on this exact title, as the icon appears only when the caption
        // equals it.
        app.m_strAppTitle = QStringLiteral("Vantrell File Eraser");
        app.m_nScalePercent = 100;
        app.m_nLanguage = 0;
        // A setting apart from m_nLanguage: this one picks the button texts, while the other
        // decides how far the detail text moves the contents.
        app.m_wUiLangId = 9;
    }
    void TearDown() override
    {
        CVantrellFileEraserApp& app = theApp();
        app.m_nScalePercent = saved[0];
        app.m_nLanguage = saved[1];
        app.m_wUiLangId = uint16_t(saved[2]);
        app.m_nTheme = saved[3];
        app.m_strAppTitle = savedTitle;
        // Takes out the presenter that the worker thread test installs, so it does not stay for
        // later tests.
        SetMessagePresenter(nullptr);
    }

    std::array<int, 4> saved{};
    QString savedTitle;
};

struct Placed
{
    QString name;
    QRect rect;
};

// The visible buttons, left to right.
std::vector<Placed> visibleButtons(const CMessageBox& box)
{
    std::vector<Placed> out;
    // The box holds buttons its layout does not use and keeps them hidden, so they have to be left
    // out here.
    for (QPushButton* b : box.findChildren<QPushButton*>())
        if (b->isVisible())
            out.push_back({b->objectName(), b->geometry()});
    // findChildren promises no order by position, and the expected lists are written from left to
    // right.
    std::sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) { return a.rect.x() < b.rect.x(); });
    return out;
}

struct LayoutCase
{
    int layout;
    int scale;
    std::vector<Placed> buttons;
};

// Of the scales tried only 150 gives the small 80 by 20 buttons; 125 and 175 keep 100 by 25.
// Neighbouring buttons stand 2 px apart: the one at W - 212 ends at W - 112, the next starts at W
// - 110. Layouts 406 and 0 show no button.
TEST_F(MessageBoxGui, ButtonLayouts)
{
    const LayoutCase cases[] = {
        {401, 100, {{"ok", QRect(W - 110, H - 35, 100, 25)}}},
        {401, 150, {{"ok", QRect(W - 90, H - 35, 80, 20)}}},
        {402, 100, {{"ok", QRect(W - 212, H - 40, 100, 25)}, {"cancel", QRect(W - 110, H - 40, 100, 25)}}},
        {403, 100, {{"yes", QRect(W - 212, H - 40, 100, 25)}, {"no", QRect(W - 110, H - 40, 100, 25)}}},
        {404, 100, {{"yes", QRect(W - 314, H - 40, 100, 25)}, {"no", QRect(W - 212, H - 40, 100, 25)},
                    {"cancel", QRect(W - 110, H - 40, 100, 25)}}},
        {405, 100, {{"cancel", QRect(W - 212, H - 35, 100, 25)}, {"proceed", QRect(W - 110, H - 35, 100, 25)}}},
        {405, 125, {{"cancel", QRect(W - 212, H - 35, 100, 25)}, {"proceed", QRect(W - 110, H - 35, 100, 25)}}},
        {405, 150, {{"cancel", QRect(W - 192, H - 35, 80, 20)}, {"proceed", QRect(W - 90, H - 35, 80, 20)}}},
        {405, 175, {{"cancel", QRect(W - 212, H - 35, 100, 25)}, {"proceed", QRect(W - 110, H - 35, 100, 25)}}},
        {406, 100, {}},
        {0, 100, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " at " << c.scale << "%");
        theApp().m_nScalePercent = c.scale;
        CMessageBox box(QStringLiteral("Vantrell File Eraser"), QString(), QStringLiteral("text"), 692, c.layout);
        box.show();
        const auto got = visibleButtons(box);
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(got.size(), c.buttons.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.buttons[i].name);
            EXPECT_EQ(got[i].rect, c.buttons[i].rect) << got[i].name.toStdString();
        }
    }
}

// The result depends on the button and not on the layout: Cancel gives IDCANCEL in three layouts,
// and Proceed gives the same IDOK as OK.
TEST_F(MessageBoxGui, EveryButtonGivesItsResult)
{
    const struct { int layout; const char* button; int result; } cases[] = {
        {401, "ok", IDOK}, {402, "ok", IDOK}, {402, "cancel", IDCANCEL}, {403, "yes", IDYES},
        {403, "no", IDNO}, {404, "yes", IDYES}, {404, "no", IDNO}, {404, "cancel", IDCANCEL},
        {405, "proceed", IDOK}, {405, "cancel", IDCANCEL},
    };
    for (const auto& c : cases) {
        CMessageBox box(QStringLiteral("x"), QString(), QStringLiteral("y"), 155, c.layout);
        box.show();
        auto* b = box.findChild<QPushButton*>(QLatin1String(c.button));
        ASSERT_TRUE(b && b->isVisible()) << c.button;
        QTest::mouseClick(b, Qt::LeftButton);
        // The result can still be read after the click, since closing hides the box and leaves the
        // object alive.
        EXPECT_EQ(box.result(), c.result) << c.layout << " " << c.button;
        EXPECT_FALSE(box.isVisible());
    }
}

TEST_F(MessageBoxGui, KeysPressOnlyTheFocusedButtonEscapeCancelsAndTheCloseGlyphCancels)
{
    // Return and Space press the button that has the focus; a letter answers nothing.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // A box is closed by its first answer, so each key needs a new one.
        CMessageBox box(QStringLiteral("x"), QString(), QStringLiteral("y"), 693, MB_LAYOUT_YES_NO_CANCEL);
        box.show();
        auto* no = box.findChild<QPushButton*>(QStringLiteral("no"));
        ASSERT_TRUE(no);
        for (Qt::Key letter : {Qt::Key_O, Qt::Key_S})
            QTest::keyClick(no, letter);
        EXPECT_TRUE(box.isVisible());
        // Set by hand, because this layout starts with the focus on Cancel.
        no->setFocus();
        QTest::keyClick(no, key);
        EXPECT_EQ(box.result(), IDNO) << key;
        EXPECT_FALSE(box.isVisible()) << key;
    }
    // Escape cancels, wherever the focus is.
    {
        CMessageBox box(QStringLiteral("x"), QString(), QStringLiteral("y"), 693, MB_LAYOUT_YES_NO_CANCEL);
        box.show();
        // Sent to Yes on purpose: a button that is not held down ignores Escape, so Qt passes it
        // up to the box, which cancels.
        QTest::keyClick(box.findChild<QPushButton*>(QStringLiteral("yes")), Qt::Key_Escape);
        EXPECT_EQ(box.result(), IDCANCEL);
        EXPECT_FALSE(box.isVisible());
    }
    CMessageBox box(QStringLiteral("x"), QString(), QStringLiteral("y"), 693, MB_LAYOUT_YES_NO_CANCEL);
    box.show();
    auto* glyph = box.findChild<QLabel*>(QStringLiteral("closeGlyph"));
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->text(), QStringLiteral(" X "));
    EXPECT_EQ(glyph->geometry(), QRect(W - 25, 8, 16, 16));
    // A QLabel has no click signal, so the box has to handle the mouse on the glyph itself.
    QTest::mouseClick(glyph, Qt::LeftButton);
    EXPECT_EQ(box.result(), IDCANCEL);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(MessageBoxGui, KeyboardAloneAnswersAndTheFocusStartsOnTheAnswerThatChangesNothing)
{
    const struct { int layout; const char* first; } cases[] = {
        {MB_LAYOUT_PROCEED_CANCEL, "cancel"}, {MB_LAYOUT_YES_NO_CANCEL, "cancel"},
        {MB_LAYOUT_YES_NO, "no"}, {MB_LAYOUT_OK, "ok"},
    };
    for (const auto& c : cases) {
        CMessageBox box(QStringLiteral("x"), QString(), QStringLiteral("y"), 155, c.layout);
        box.show();
        box.activateWindow();
        // Focus is only settled once the window is active, so this wait comes before the focus is
        // read.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        ASSERT_TRUE(box.focusWidget()) << c.layout;
        EXPECT_EQ(box.focusWidget()->objectName(), QLatin1String(c.first)) << c.layout;
    }
    // Tab from Cancel to Proceed, then Space presses it.
    CMessageBox box(QStringLiteral("x"), QString(), QStringLiteral("y"), 155, MB_LAYOUT_PROCEED_CANCEL);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    // Hidden buttons take no part in the Tab order, so one step leads straight from Cancel to
    // Proceed.
    QTest::keyClick(box.focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(box.focusWidget());
    EXPECT_EQ(box.focusWidget()->objectName(), QStringLiteral("proceed"));
    QTest::keyClick(box.focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(box.isVisible());
    EXPECT_NE(box.result(), IDCANCEL);
}

// For language 0 the offset is 40 up to 93 characters, 50 from 94 to 187 and 37 from 188. For
// language 3 the change to 37 comes as early as 47 characters. The table tests both sides of each
// limit.
TEST_F(MessageBoxGui, DetailTextMovesPictureAndTexts)
{
    const struct { int language; int detailLength; int offset; } cases[] = {
        {0, 0, 40}, {0, 46, 40}, {0, 93, 40}, {0, 94, 50}, {0, 100, 50}, {0, 187, 50}, {0, 188, 37}, {3, 47, 37}, {3, 46, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language << ", detail " << c.detailLength);
        theApp().m_nLanguage = c.language;
        const QString detail(c.detailLength, QLatin1Char('d'));
        EXPECT_EQ(CMessageBox::verticalOffset(detail, c.language), c.offset);
        CMessageBox box(QStringLiteral("x"), detail, QStringLiteral("main"), 692, 401);
        box.show();
        auto* picture = box.findChild<QLabel*>(QStringLiteral("picture"));
        auto* mainText = box.findChild<QLabel*>(QStringLiteral("mainText"));
        auto* detailText = box.findChild<QLabel*>(QStringLiteral("detailText"));
        ASSERT_TRUE(picture && mainText);
        EXPECT_EQ(picture->geometry(), QRect(30, 25 + c.offset, 70, 70));
        if (c.detailLength == 0) {
            // An empty detail makes no label at all, so code that looks it up has to expect null.
            EXPECT_EQ(detailText, nullptr);
            EXPECT_EQ(mainText->geometry(), QRect(130, 34 + c.offset, W - 150, 75));
        } else {
            ASSERT_TRUE(detailText);
            EXPECT_EQ(detailText->text(), detail);
            EXPECT_EQ(detailText->geometry(), QRect(130, 10 + c.offset, W - 150, 40));
            // The main text starts where the detail ends: with offset 40 the detail covers 50 to
            // 90 and the main text begins at 90. Without a detail it begins at 74.
            EXPECT_EQ(mainText->geometry(), QRect(130, 50 + c.offset, W - 150, 75));
        }
    }
}

TEST_F(MessageBoxGui, CaptionPlacementAndApplicationIcon)
{
    const struct { const char* caption; int x; int width; bool icon; } cases[] = {
        {"Error", W / 2 - 25, 150, false},
        {"Warning!!", W / 2 - 40, 150, false},
        {"Connection Failed", W / 2 - 50, 150, false},
        {"Vantrell File Eraser", W / 2 - 70, 250, true},
        {"Vantrell file eraser", W / 2 - 70, 250, false},   // case-sensitive comparison
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        CMessageBox box(QLatin1String(c.caption), QString(), QStringLiteral("m"), 692, 401);
        box.show();
        auto* caption = box.findChild<QLabel*>(QStringLiteral("caption"));
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text(), QLatin1String(c.caption));
        EXPECT_EQ(caption->geometry(), QRect(c.x, 5, c.width, 20));
        auto* icon = box.findChild<QLabel*>(QStringLiteral("appIcon"));
        EXPECT_EQ(icon != nullptr, c.icon);
        if (icon) {
            // The icon is 24 px wide and ends at W / 2 - 70, exactly where this caption begins.
            EXPECT_EQ(icon->geometry(), QRect(W / 2 - 94, 3, 24, 24));
        }
    }
}

TEST_F(MessageBoxGui, ButtonTextsFollowTheUiLanguage)
{
    // Set before the box is built, as the texts are already in place without showing it. Proceed
    // is translated too, though layout 404 does not show it.
    theApp().m_wUiLangId = 7;
    CMessageBox box(QStringLiteral("x"), QString(), QStringLiteral("y"), 692, 404);
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("yes"))->text(), QStringLiteral("Ja"));
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("no"))->text(), QStringLiteral("Nein"));
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("cancel"))->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("proceed"))->text(), QStringLiteral("Fortfahren"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("mainText"))->text(), QStringLiteral("y"));
}

TEST_F(MessageBoxGui, WorkerThreadGetsTheUsersAnswer)
{
    CMessageBox::install();
    // The "user": clicks No on the box as soon as it is up.
    QTimer clicker;
    // The timer belongs to the main thread and keeps firing while the modal box runs its own event
    // loop. Ticks before the box is up find no modal widget and do nothing.
    QObject::connect(&clicker, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget()))
            if (auto* no = box->findChild<QPushButton*>(QStringLiteral("no")))
                QTest::mouseClick(no, Qt::LeftButton);
    });
    clicker.start(20);

    // Starts at a value that is no answer, so a worker that never got one is told apart. It is
    // atomic because the worker writes it and this thread reads it.
    std::atomic<int> answer{-1};
    QThread* worker = QThread::create([&] {
        answer = ShowMessage(QStringLiteral("Vantrell File Eraser"), QString(), QStringLiteral("Erase?"),
                             MB_ICON_QUESTION, MB_LAYOUT_YES_NO);
    });
    QEventLoop loop;
    // Connected before the thread starts, so its end cannot be missed.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // Ends the loop after 20 seconds if no answer comes, so the test fails at the wait below and
    // does not hang.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    worker->start();
    // The main thread has to run events here: the box is shown and clicked on it while the worker
    // waits inside ShowMessage.
    loop.exec();
    ASSERT_TRUE(worker->wait(1000));
    delete worker;
    EXPECT_EQ(answer.load(), IDNO);
}

} // namespace
