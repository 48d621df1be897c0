#pragma once
// The settings dialog: one modal, frameless dialog that shows one page at a time. An opener sets
// the page number (theApp().m_nSettingsPage, or runPage) and runs the dialog; the dialog builds
// the frame that every page shares and then the page asked for. A page can switch the dialog to
// another page in place (switchPage); the result of exec() says how the dialog ended.
//
// Pages plug in through registerPage: the subsystem that owns a page registers a factory for
// its number once at start-up (or a test does), so the frame knows no page class.
//
// Enter, Escape and Space do nothing anywhere in the dialog: it closes only by its buttons.

#include <QDialog>
#include <QPointer>
#include <functional>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;
#include "ui/settings/SettingsPage.h"

class CVFESubDlg : public QDialog
{
    Q_OBJECT

public:
    // Page numbers.
    enum Page : int {
        PageGeneralSettings = 3,
        PageScanComplete = 4,
        PageScheduleNow = 5,
        PageSearch = 6,
        PageProcessCompleted = 7,
        PageReportCustomization = 8,
        PageDatabase = 9,
        PageSaveReport = 10,
        PageCloud = 11,
    };
    // What exec() returns.
    enum Result : int {
        ResultScheduled = 0,   // the schedule page scheduled its task
        ResultOk = 1,          // a page's OK (or Search) applied what it shows
        ResultCancel = 2,      // the close button of the frame
        ResultClosePage = 103, // Close of the process-completed page, Skip of the database page
    };

    using PageFactory = std::function<SettingsPage*(CVFESubDlg&)>;
    // Makes page number `page` available; a later registration of the same number replaces the
    // earlier one.
    static void registerPage(int page, PageFactory factory);
    static bool hasPage(int page);

    // Builds the frame and the page in theApp().m_nSettingsPage.
    explicit CVFESubDlg(QWidget* parent = nullptr);
    ~CVFESubDlg() override;

    // Sets theApp().m_nSettingsPage, runs the dialog modally over parent and returns its result.
    static int runPage(int page, QWidget* parent = nullptr);

    // Replaces the current page by page `page` within the same run; false (nothing changes) when
    // no page has that number.
    bool switchPage(int page);

    // ---- what pages and tests look at ----------------------------------------------------------
    SettingsPage* page() const { return m_page; }
    int pageNumber() const { return m_nPage; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* iconLabel() const { return m_icon; }
    QToolButton* closeButton() const { return m_close; }
    // The separator under the title (light theme: gray, dark theme: black).
    QFrame* separator() const { return m_separator; }
    // Pixel size of the frame's icon: 18 below 125 % display scale, 24 from 125 %.
    static int iconPixels(int scalePercent);

    // 1: the general settings page opens on its General tab; 0: on its Erase Traces tab, which
    // sets it back to 1. Outlives the runs of the dialog.
    static inline int m_bOpenGeneralTab = 1;

protected:
    void reject() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void SetupPage();
    void placeOnScreen();
    // Makes the close glyph the last Tab stop after the page's controls and focuses the first.
    void takeCloseButtonLast(QWidget* page);

    int m_nPage = 0;
    QPointer<SettingsPage> m_page;
    QLabel* m_title = nullptr;
    QLabel* m_icon = nullptr;
    QToolButton* m_close = nullptr;
    QFrame* m_separator = nullptr;
    QVBoxLayout* m_pageArea = nullptr;
    QPoint m_dragOffset;
};
