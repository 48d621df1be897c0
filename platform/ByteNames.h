#pragma once
// Names are bytes. Linux stores a file name as any bytes but '/' and NUL; many are not UTF-8
// (old archives, USB sticks written by other systems, mail attachments). The program carries a
// name or path in a QString that holds those bytes exactly:
//  - every run of valid UTF-8 is its characters;
//  - every other byte b (always 0x80..0xFF) is the lone surrogate U+DC00 + b, a code unit that no
//    decoded text ever holds, so nothing is lost and nothing can collide.
// Every call that hands a path to the kernel takes toBytes() of it; every name the kernel gives
// is read with fromBytes(). Qt's own file classes (QFile, QFileInfo, QDir) replace such bytes:
// they are never given a path that may hold them.
//
// Text that is shown, logged or stored converts with toStoredText(): each byte that is not
// UTF-8 as "\xNN" (two lower-case hex digits) and each backslash as "\\"; fromStoredText()
// takes such a text back to the very same bytes. The file-manager list, the records and the
// reports use this one form.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform::names {

// The program's text of a name or path as the kernel gives it (lossless, see above).
QString fromBytes(QByteArrayView bytes);
// The bytes of a text made by fromBytes (exactly those it was given); other text as UTF-8.
QByteArray toBytes(QStringView text);

// True when text holds a byte that is not UTF-8 (a lone surrogate of the range above).
bool holdsRawBytes(QStringView text);

// The text to show, log or store: "\xNN" for each byte that is not UTF-8, "\\" for a backslash,
// every other character as it is.
QString toStoredText(QStringView text);
// Back from toStoredText: the same name. *ok false (and an empty result) when the text holds a
// backslash that starts neither "\\" nor "\x" with two hex digits.
QString fromStoredText(QStringView stored, bool* ok);

// The text a record row, a cloud document or a result line gets: a name that is valid UTF-8 as it
// is (its backslashes too, so records of ordinary names never change), any other as
// toStoredText().
QString toRecordText(const QString& text);

} // namespace platform::names
