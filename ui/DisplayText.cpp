/*
 * Turns sizes, string ids, name indexes and stored run statuses into text for the user, and
 * implements the label that shortens long lines. Most helpers go through the current interface
 * language, while DisplayRunStatus uses the language it is handed. ElidedLabel keeps the whole
 * text apart from the shown one and derives the latter anew on each change of text or size.
 */
#include "ui/DisplayText.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "reports/ReportData.h"
#include "ui/InterfaceLanguage.h"
#include "app/VantrellFileEraserApp.h"

#include <QFontMetrics>

QString DisplaySize(int64_t bytes)
{
    // Cutting five letters from "0.00 bytes" leaves "0.00 " with its space, ready for the
    // translated unit.
    QString text = FormatSize(bytes);
    // Only the byte unit is a word; KB, MB, GB and TB read the same in every language.
    if (text.endsWith(QLatin1String(" bytes")))
        text = text.left(text.size() - 5) + LoadStringCurrent(ids::kBytesUnit);
    // The same digits with the decimal point of the interface language ("215,01 GB").
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.replace(point, 1, InterfaceLocale().decimalPoint());
    return text;
}

QString DisplayText(int id)
{
    QString s = LoadStringCurrent(id);
    s.replace(QLatin1String("&&"), QLatin1String("&"));
    // The table text holds a backslash and an n as two characters; they become one real line
    // break.
    s.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return s;
}

int InterfaceLanguageIndex()
{
    const int index = StringTable::languageIndexFromLangId(theApp().m_wUiLangId);
    return index >= 0 ? index : StringTable::systemLanguageIndex();
}

QString DisplayAlgorithmName(int index)
{
    return GetAlgorithmName(index, InterfaceLanguageIndex());
}

QString DisplayVerificationName(int index)
{
    return GetVerificationName(index, InterfaceLanguageIndex());
}

QString DisplayRunStatus(const QString& stored, int language)
{
    switch (ReportData::outcomeOf(stored)) {
    case ReportData::Outcome::Completed: return StringTable::instance().text(language, ids::kCompleted);
    case ReportData::Outcome::Aborted: return StringTable::instance().text(language, ids::kAborted);
    case ReportData::Outcome::Failed: return StringTable::instance().text(language, ids::kFailed);
    default: return stored;
    }
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    // Plain text, so that a path containing markup characters is shown as written.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    refresh();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    const QFontMetrics fm(font());
    const int width = std::max(0, contentsRect().width());
    QStringList lines = m_fullText.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = fm.elidedText(line, Qt::ElideMiddle, width);
    const QString shown = lines.join(QLatin1Char('\n'));
    setText(shown);
    // The tooltip doubles as the flag behind isElided, so it must be empty whenever nothing was
    // shortened.
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}
