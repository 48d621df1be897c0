/*
 * Builds the modal box that answers message requests and returns the answer as the code passed to
 * done(). install() registers a presenter that constructs a box for each request and blocks in
 * exec() until a button, the close glyph or a key ends it. The constructor measures the texts
 * first and fixes the size, and only then lets initDialog() lay out the children, since their
 * positions derive from that size. Keys pass through an event filter on the children and through
 * keyPressEvent on the box itself, and both ask DialogKeys before swallowing what is left.
 */
#include "ui/MessageBox.h"
#include "ui/DialogKeys.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/InterfaceLanguage.h"
#include "ui/UiResourceSet.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

// Marks the proceed button in its controlId property only. Its click ends the box with IDOK, so
// callers never see this number from it.
constexpr int kProceedId = 123456;

// Qt lays out in device-independent pixels and scales them for the screen itself.
int S(int n) { return n; }

// An icon id outside the three cases gives a null pixmap: the picture label stays blank, but the
// texts keep their left margin.
QPixmap pictureFor(int iconId, int size)
{
    QStyle::StandardPixmap sp;
    switch (iconId) {
    case MB_ICON_WARNING: sp = QStyle::SP_MessageBoxWarning; break;
    case MB_ICON_INFORMATION: sp = QStyle::SP_MessageBoxInformation; break;
    case MB_ICON_QUESTION: sp = QStyle::SP_MessageBoxQuestion; break;
    default: return QPixmap();
    }
    return QApplication::style()->standardIcon(sp).pixmap(size, size);
}

// Tries the bundled image, then the application's window icon, then a stock icon of the style, so
// a missing resource does not leave the title row empty.
QPixmap appIcon(int size)
{
    const QString path = QStringLiteral(":/images/app_icon.svg");
    QIcon icon = QFile::exists(path) ? QIcon(path) : QApplication::windowIcon();
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    return icon.pixmap(size, size);
}

} // namespace

CMessageBox::CMessageBox(QString caption, QString detailText, QString mainText, int iconId,
                         int layout, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_strCaption(std::move(caption)),
      m_strDetailText(std::move(detailText)),
      m_strMainText(std::move(mainText)),
      m_nLayout(layout),
      m_nIconId(iconId)
{
    setObjectName(QStringLiteral("messageBox"));
    setModal(true);
    setWindowTitle(m_strCaption);
    // Must come before initDialog(), which reads width() and height() to place everything.
    // extraHeight() needs only the text members, already set by the initializer list.
    setFixedSize(kWidth, kHeight + extraHeight());
    initDialog();
}

int CMessageBox::extraHeight() const
{
    // A main text longer than its place (a confirmation that lists what it will erase) makes
    // the box taller instead of being cut.
    QLabel probe(m_strMainText);
    // The probe needs the same font, wrapping, text format and width (506 - 150 = 356) as the main
    // label in initDialog(); if one changes alone, the text is cut or leaves a gap.
    probe.setFont(UiResourceSet::get().font(UiResourceSet::FontText));
    probe.setWordWrap(true);
    probe.setTextFormat(Qt::PlainText);
    const int needed = probe.heightForWidth(kWidth - S(150));
    // A main text 120 high needs 120 - 75 = 45 more than its standard place; with a detail that
    // adds 20, the box grows by 65 to 275. Texts that fit give a negative difference, clamped to
    // 0, and the upper bound keeps a very long list from growing the box without limit.
    return std::clamp(needed - S(75), 0, S(420)) + detailExtraHeight();
}

// Used twice, for the height of the box and for the label positions in initDialog(). Both must get
// the same value, or the main text would not fill the room made for it.
int CMessageBox::detailExtraHeight() const
{
    // Likewise a detail (a reason) longer than its two lines pushes the main text down.
    if (m_strDetailText.isEmpty())
        return 0;
    QLabel probe(m_strDetailText);
    probe.setFont(UiResourceSet::get().font(UiResourceSet::FontSubtitle));
    probe.setWordWrap(true);
    probe.setTextFormat(Qt::PlainText);
    const int needed = probe.heightForWidth(kWidth - S(150));
    return std::clamp(needed - S(40), 0, S(200));
}

int CMessageBox::verticalOffset(const QString& detailText, int language)
{
    // Whole lines only: 100 characters give 2 and so an offset of 50, while 46 give 0 and so 40.
    // For language 3 the count is 0 or at least 4, so the result there is 40 or 37, never 50.
    int n = int(detailText.size()) / 47;
    if (language == 3)
        n *= 4;
    if (n <= 1)
        return 40;
    if (n <= 3)
        return 50;
    return 37;
}

// Creates the button hidden; initDialog() makes all five and then shows just those of the chosen
// layout. The explicit hide() is what isHidden() later tells them apart by.
QPushButton* CMessageBox::makeButton(int id, int stringId, const char* name)
{
    auto* b = new QPushButton(LoadStringCurrent(stringId), this);
    b->setObjectName(QLatin1String(name));
    b->setProperty("controlId", id);
    // Reachable with Tab, so the box can be answered from the keyboard too; Return never
    // presses a default button, only the focused one.
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->hide();
    return b;
}

// Runs once, from the constructor. Children sit at fixed coordinates without a layout manager, so
// they do not follow a later resize; those created later lie above earlier ones and come later in
// the Tab order.
void CMessageBox::initDialog()
{
    const CVantrellFileEraserApp& app = theApp();
    const int W = width();
    const int H = height();
    const int v = verticalOffset(m_strDetailText, app.m_nLanguage);
    const bool dark = app.m_nTheme == 1;

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("titleSeparator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setStyleSheet(dark ? QStringLiteral("background: black; color: black;")
                                  : QStringLiteral("background: #a0a0a0; color: #a0a0a0;"));
    separator->setGeometry(0, S(30), W, S(1));

    auto* border = new QFrame(this);
    border->setObjectName(QStringLiteral("border"));
    border->setFrameShape(QFrame::Box);
    // The frame covers the whole box, so it must let the mouse through to what lies beneath it.
    border->setAttribute(Qt::WA_TransparentForMouseEvents);
    border->setGeometry(0, 0, W, H);

    // The icon appears only when the caption is the application title itself; other captions stand
    // alone.
    if (m_strCaption == app.m_strAppTitle) {
        const int iconSize = app.m_nScalePercent >= 125 ? 24 : 18;
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("appIcon"));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(appIcon(iconSize));
        icon->setGeometry(W / 2 - S(94), S(3), S(24), S(24));
    }

    // The caption is placed by its character count, not its measured width: longer ones start
    // further left. The last case starts at 253 - 70 = 183, exactly where the icon ends (253 - 94
    // + 24), so moving it further left would overlap the icon.
    const int len = int(m_strCaption.size());
    int cx, cw;
    if (len <= 6) {
        cx = W / 2 - S(25); cw = S(150);
    } else if (len <= 10) {
        cx = W / 2 - S(40); cw = S(150);
    } else if (len <= 19) {
        cx = W / 2 - S(50); cw = S(150);
    } else {
        cx = W / 2 - S(70); cw = S(250);
    }
    auto* captionLabel = new QLabel(m_strCaption, this);
    captionLabel->setObjectName(QStringLiteral("caption"));
    captionLabel->setFont(UiResourceSet::get().font(UiResourceSet::FontText));
    captionLabel->setGeometry(cx, S(5), cw, S(20));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(pictureFor(m_nIconId, S(64)));
    picture->setGeometry(S(30), S(25) + v, S(70), S(70));

    QPushButton* ok = makeButton(IDOK, ids::kOk, "ok");
    QPushButton* cancel = makeButton(IDCANCEL, ids::kCancel, "cancel");
    QPushButton* yes = makeButton(IDYES, ids::kYes, "yes");
    QPushButton* no = makeButton(IDNO, ids::kNo, "no");
    QPushButton* proceed = makeButton(kProceedId, ids::kProceed, "proceed");
    connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
    // Proceed answers as OK does, so a caller tests for IDOK in both layouts.
    connect(proceed, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(yes, &QPushButton::clicked, this, [this] { done(IDYES); });
    connect(no, &QPushButton::clicked, this, [this] { done(IDNO); });

    auto* mainLabel = new QLabel(m_strMainText, this);
    mainLabel->setObjectName(QStringLiteral("mainText"));
    mainLabel->setFont(UiResourceSet::get().font(UiResourceSet::FontText));
    mainLabel->setWordWrap(true);
    mainLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mainLabel->setTextFormat(Qt::PlainText);
    const int detailExtra = detailExtraHeight();
    // Takes the box's growth less the part the detail uses. With a growth of 65, of which 20 is
    // for the detail, the label starts 20 lower and is 75 + 65 - 20 = 120 high, the height
    // measured for it.
    mainLabel->setGeometry(S(130), (m_strDetailText.isEmpty() ? S(34) : S(50)) + v + detailExtra, W - S(150),
                           S(75) + (H - kHeight) - detailExtra);

    if (!m_strDetailText.isEmpty()) {
        auto* detail = new QLabel(m_strDetailText, this);
        detail->setObjectName(QStringLiteral("detailText"));
        detail->setFont(UiResourceSet::get().font(UiResourceSet::FontSubtitle));
        detail->setWordWrap(true);
        detail->setTextFormat(Qt::PlainText);
        detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        detail->setGeometry(S(130), S(10) + v, W - S(150), S(40) + detailExtra);
    }

    const bool scale150 = app.m_nScalePercent == 150;
    auto place = [](QPushButton* b, int x, int y, int w, int h) {
        b->setGeometry(x, y, w, h);
        b->show();
    };
    // Positions count from the right and bottom edges, so the buttons stay at the bottom of a box
    // made taller. In the usual size each is 100 wide, with 2 between neighbours and 10 to the
    // edge.
    switch (m_nLayout) {
    case MB_LAYOUT_OK:
        if (scale150)
            place(ok, W - S(90), H - S(35), S(80), S(20));
        else
            place(ok, W - S(110), H - S(35), S(100), S(25));
        break;
    case MB_LAYOUT_OK_CANCEL:
        place(ok, W - S(212), H - S(40), S(100), S(25));
        place(cancel, W - S(110), H - S(40), S(100), S(25));
        break;
    case MB_LAYOUT_YES_NO:
        place(yes, W - S(212), H - S(40), S(100), S(25));
        place(no, W - S(110), H - S(40), S(100), S(25));
        break;
    case MB_LAYOUT_YES_NO_CANCEL:
        place(yes, W - S(314), H - S(40), S(100), S(25));
        place(no, W - S(212), H - S(40), S(100), S(25));
        place(cancel, W - S(110), H - S(40), S(100), S(25));
        break;
    // Here the affirmative button is the rightmost one, unlike in the other layouts with two
    // buttons.
    case MB_LAYOUT_PROCEED_CANCEL:
        if (scale150) {
            place(proceed, W - S(90), H - S(35), S(80), S(20));
            place(cancel, W - S(192), H - S(35), S(80), S(20));
        } else {
            place(proceed, W - S(110), H - S(35), S(100), S(25));
            place(cancel, W - S(212), H - S(35), S(100), S(25));
        }
        break;
    // An unknown layout shows no button; the box can still be left through the close glyph.
    default:
        break;
    }

    // Where the box offers Cancel, it is the default: the answer that changes nothing.
    cancel->setDefault(!cancel->isHidden());
    // The focus starts there too (else on the first answer offered), so a stray Return or Space
    // never erases.
    for (QPushButton* b : {cancel, no, ok, yes, proceed}) {
        // isHidden() is asked, not isVisible(): the box is not on screen yet, so isVisible() would
        // be false for every button. With yes and no alone, the focus lands on no.
        if (!b->isHidden()) {
            b->setFocus();
            break;
        }
    }

    m_closeGlyph = new QLabel(QStringLiteral(" X "), this);
    m_closeGlyph->setObjectName(QStringLiteral("closeGlyph"));
    m_closeGlyph->setCursor(Qt::PointingHandCursor);
    m_closeGlyph->setGeometry(W - S(25), S(8), S(16), S(16));
    // A label has no click signal, so eventFilter() watches for its mouse release. The loop below
    // has to stay last, because findChildren() returns only the widgets that exist by then.
    m_closeGlyph->installEventFilter(this);

    // Keys reach the focused child first; watch every child so none of them acts on them.
    for (QWidget* child : findChildren<QWidget*>())
        if (child != m_closeGlyph)
            child->installEventFilter(this);
}

// Qt tells the main Return key from the keypad's Enter, so both are listed. This is asked only for
// keys that DialogKeys has not handled.
bool CMessageBox::isSwallowedKey(int key)
{
    switch (key) {
    // Escape closes the box and Return presses the focused button (DialogKeys); Space presses
    // it too, as the button's own key.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_O:
    case Qt::Key_S:
        return true;
    default:
        return false;
    }
}

bool CMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_closeGlyph && event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        // The release must fall inside the glyph, so a press can be taken back by dragging away
        // before letting go.
        if (me->button() == Qt::LeftButton && m_closeGlyph->rect().contains(me->position().toPoint())) {
            done(IDCANCEL);
            return true;
        }
    }
    if (DialogKeys::filterKey(this, watched, event))
        return true;
    // ShortcutOverride comes before the key press, and accepting it keeps Qt from treating the key
    // as a shortcut such as a button's mnemonic. The press that follows is then swallowed here as
    // well.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
        || event->type() == QEvent::ShortcutOverride) {
        if (isSwallowedKey(static_cast<QKeyEvent*>(event)->key())) {
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Covers keys that reach the box itself, which the filter on the children does not see. QDialog's
// handler would reject on Escape and click the default button on Return, so it runs last.
void CMessageBox::keyPressEvent(QKeyEvent* event)
{
    if (DialogKeys::filterKey(this, this, event))
        return;
    if (isSwallowedKey(event->key())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMessageBox::reject()
{
    // Closing by the window system counts as Cancel, like the close glyph.
    done(IDCANCEL);
}

void CMessageBox::install()
{
    SetMessagePresenter([](const MessageRequest& r) {
        // exec() runs a nested event loop, so the caller waits here while the rest of the
        // interface keeps painting. Without an active window the parent is null and the box stands
        // on its own.
        CMessageBox box(r.caption, r.detailText, r.mainText, r.iconId, r.layout,
                        QApplication::activeWindow());
        return box.exec();
    });
}
