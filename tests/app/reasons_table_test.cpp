// Reason texts of failed erasure steps: the table per language, the log line they make, and the
// errno -> Windows code mapping.
#include "support/TestSupport.h"
#include "app/ErrorReasons.h"
#include "app/LogFile.h"
#include "app/VantrellFileEraserApp.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <cerrno>

// The string tables are resources of an object library; referencing them keeps them linked in.
static const bool g_stringsLinked = [] {
    // Runs during static initialisation, before the first test looks up a text. It stands outside
    // the anonymous namespace because Q_INIT_RESOURCE cannot be used inside a namespace.
    Q_INIT_RESOURCE(vantrell_resources);
    return true;
}();

namespace {

struct ReasonCase
{
    uint32_t code;
    // Index into the translations: 0 English, 1 German, 2 French, 3 Japanese, 4 Spanish, 5
    // Italian, 6 Dutch.
    int language;
    const char16_t* reason;
};

// Codes of the table in English, German, Japanese and Dutch, character for character with
// their leading and trailing blanks.
const ReasonCase kReasonCases[] = {
    {2, 0, u" Due to system cannot find the file specified. "},
    {2, 1, u" Da das System die angegebene Datei nicht finden kann. "},
    {5, 0, u" Due to Access is denied. "},
    {5, 1, u" Wegen Zugriff verweigert. "},
    {5, 3, u" アクセスが拒否されました。 "},
    {5, 6, u" Wegens Toegang geweigerd. "},
    {5, 4, u"Debido a Acceso denegado. "},
    {18, 0, u"There are no more files. "},
    {18, 6, u"Er zijn geen bestanden meer."},
    {32, 0, u" Due to file being used by another process. "},
    {32, 2, u"En raison du fichier utilisé par un autre processus. "},
    {123, 5, u"A causa del nome del file, del nome della directory o della sintassi dell'etichetta del volume non è corretto. "},
    {145, 1, u"Das Verzeichnis ist nicht leer. "},
    {145, 3, u" ディレクトリは空ではありません。 "},
    {1008, 0, u"An attempt was made to reference a token that does not exist. "},
    // Languages outside 1..6 read English.
    {5, 7, u" Due to Access is denied. "},
    {5, -1, u" Due to Access is denied. "},
    // Codes that carry the reason describing them.
    {112, 0, u" Due to disk is full. "},
    {112, 1, u"Weil die Festplatte voll ist. "},
    {38, 0, u" Due to Reached the end of the file. "},
    {4, 0, u" Due to system cannot open the file. "},
    {19, 0, u" Due to media is write protected. "},
    {23, 0, u" Due to data error (cyclic redundancy check). "},
};

TEST(ReasonsTable, TextPerCodeAndLanguage)
{
    for (const ReasonCase& c : kReasonCases) {
        const auto reason = ErrorReasons::reason(c.code, c.language);
        // Leaves the test before an empty optional would be dereferenced in the comparison below.
        ASSERT_TRUE(reason.has_value()) << "code " << c.code;
        EXPECT_EQ(*reason, QString::fromUtf16(c.reason)) << "code " << c.code << " language " << c.language;
    }
}

TEST(ReasonsTable, CodesWithoutReason)
{
    // Callers have to expect an empty optional even for real Windows codes: 87 is what EINVAL maps
    // to, yet it has no text. A value with kErrnoFlag set has none either.
    for (uint32_t code : {0u, 87u, 183u, 9999u, uint32_t(ErrorReasons::kErrnoFlag | 42u)})
        EXPECT_FALSE(ErrorReasons::reason(code, 0).has_value()) << code;
}

TEST(ReasonsTable, EveryCodeHasAllSevenLanguages)
{
    // The English text decides whether a code belongs to the table; codes without one are skipped.
    // The range has to stay above the highest code in the table, and 1008 is the highest one
    // listed in this file.
    for (uint32_t code = 0; code < 2000; ++code) {
        if (!ErrorReasons::reason(code, 0))
            continue;
        for (int lang = 1; lang <= 6; ++lang) {
            const auto r = ErrorReasons::reason(code, lang);
            ASSERT_TRUE(r.has_value());
            EXPECT_FALSE(r->trimmed().isEmpty()) << code << " " << lang;
            // Comparing with English catches a translation that was merely filled with the English
            // text, which the two checks above would let through. Codes 1008 and 18 are exempt
            // from this comparison only; they still need a text that is not blank in all
            // languages.
            if (code != 1008 && code != 18) {  // the other languages must not repeat English
                EXPECT_NE(*r, *ErrorReasons::reason(code, 0)) << code << " " << lang;
            }
        }
    }
}

TEST(ReasonsTable, ErrnoMapsToWindowsCodes)
{
    const struct { int err; uint32_t code; } cases[] = {
        {0, 0}, {EACCES, 5}, {EPERM, 5}, {EBUSY, 32}, {ETXTBSY, 32}, {ENOENT, 2}, {ENOTDIR, 3},
        {ENOSPC, 112}, {EDQUOT, 112}, {EROFS, 19}, {EIO, 23}, {ENOTEMPTY, 145}, {EINVAL, 87},
        {EXDEV, 17}, {ENAMETOOLONG, 123}, {EMFILE, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorReasons::win32FromErrno(c.err), c.code) << "errno " << c.err;
        if (c.err != 0) {
            // Several errnos share a code, so the way back cannot restore the original errno.
            // EACCES and EPERM both give 5, and 5 turns back into a single errno. The test
            // therefore goes on to the code again and compares codes, which must agree whichever
            // errno was picked.
            EXPECT_EQ(ErrorReasons::win32FromErrno(ErrorReasons::errnoFromWin32(c.code)), c.code);
        }
    }
    // An errno without counterpart keeps its value and logs nothing.
    const uint32_t odd = ErrorReasons::win32FromErrno(EHOSTUNREACH);
    EXPECT_EQ(ErrorReasons::errnoFromWin32(odd), EHOSTUNREACH);
    EXPECT_FALSE(ErrorReasons::reason(odd, 0).has_value());
}

// Points the log of the one global application object at a scratch folder and freezes the clock,
// so that whole log lines can be compared. A test sets m_nLanguage, logs through logErasureError
// and then reads the file back with written().
class LogErasureErrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        CVantrellFileEraserApp& app = theApp();
        // The application object is shared between tests, so a log still open from earlier use is
        // closed before the folders change. OpenLogFile comes last because it needs the new paths.
        app.m_logFile.close();
        app.m_strAppFolder = m_home.dataHome() + QStringLiteral("/Vantrell/");
        app.m_strLogFolder = app.m_strAppFolder + QStringLiteral("VTLOGFILE");
        app.m_bLoggingEnabled = 1;
        // Selects the fixed words around the reason, such as "Erasing failed" and "On". It is
        // separate from m_nLanguage, which selects the language of the reason itself.
        app.m_wUiLangId = 9;
        // Day 31 cannot be mistaken for a month, so the expected "31-12-2026" proves that the day
        // comes first.
        LogFile::setClockForTests([] { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)); });
        app.OpenLogFile();
    }
    void TearDown() override
    {
        theApp().m_logFile.close();
        // Language and clock belong to global state and would otherwise leak into later tests.
        theApp().m_nLanguage = 0;
        LogFile::setClockForTests({});
    }
    static void logErasureError(uint32_t code, const QString& path, const QString& label)
    {
        CVantrellFileEraserApp& app = theApp();
        app.m_logFile.writeErasureError(code, path, label, app, LanguageTexts::ofLangId(app.m_wUiLangId));
    }
    QString written()
    {
        // Closes the log before reading it, so this is called once, after the last entry of a
        // test.
        theApp().m_logFile.close();
        QFile f(theApp().m_strLogFolder + QStringLiteral("/Vantrell.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Drops the two bytes in front of the text and decodes the rest as UTF-16, two bytes to a
        // unit. A file without entries gives an empty string.
        const QByteArray b = f.readAll().mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
    }
    testsupport::ScratchHome m_home;
};

TEST_F(LogErasureErrorTest, AccessDeniedInEnglish)
{
    theApp().m_nLanguage = 0;
    logErasureError(5, QStringLiteral("/home/u/secret"), QStringLiteral("Folder Name"));
    // The double blanks are intended: the reason is inserted with its own leading and trailing
    // blank, next to the blanks of the line layout.
    EXPECT_EQ(written(), QStringLiteral("Folder Name: /home/u/secret | Erasing failed |  Due to Access is denied.  On 31-12-2026 | 23:59:58 \r\n"));
}

TEST_F(LogErasureErrorTest, GermanReasonOnly)
{
    theApp().m_nLanguage = 1;
    logErasureError(ErrorReasons::win32FromErrno(EBUSY), QStringLiteral("/a"), QStringLiteral("File Name"));
    // EBUSY becomes code 32, whose German reason lands in an otherwise English line, because only
    // m_nLanguage was changed.
    EXPECT_EQ(written(), QStringLiteral("File Name: /a | Erasing failed | Da die Datei von einem anderen Prozess verwendet wird.  On 31-12-2026 | 23:59:58 \r\n"));
}

TEST_F(LogErasureErrorTest, UnknownCodesLogNothing)
{
    for (uint32_t code : {0u, 87u, 1234u})
        logErasureError(code, QStringLiteral("/a"), QStringLiteral("File Name"));
    EXPECT_EQ(written(), QString());
}

TEST_F(LogErasureErrorTest, LongPathIsWrapped)
{
    theApp().m_nLanguage = 0;
    // 301 characters, too long for one line. "File Name: " takes 11 of the 259 characters in the
    // first line, which leaves room for 248 of the path; the other 53 move to the next line.
    const QString path = QStringLiteral("/") + QString(300, QLatin1Char('p'));
    logErasureError(2, path, QStringLiteral("File Name"));
    const QStringList lines = written().split(QStringLiteral("\r\n"));
    // Two lines of text plus the empty piece that split() yields after the final line break.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 259);
    // The continuation is indented by 20 blanks and marked with a hyphen that is not part of the
    // path. The time stamp follows the end of the path, so it stands on this second line.
    EXPECT_TRUE(lines[1].startsWith(QString(20, QLatin1Char(' ')) + QLatin1Char('-') + QLatin1Char('p')));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" On 31-12-2026 | 23:59:58 ")));
}

} // namespace
