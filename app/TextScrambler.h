#pragma once
// The one-way scrambling in which the cloud service receives the cloud password and the record
// store keeps it. It cannot be undone; only the same text with the same key gives the same result.

#include <QString>
#include <cstdint>

// Two characters per UTF-16 character of text: for s = (low byte XOR key) as a signed byte,
// '0' + s/16 and then '0' + s%16 (or 'a' - 10 + s%16 for 10..15), both truncated toward zero.
// For s from 0 to 127 these are the two lower-case hex digits of s. The high byte takes no part.
QString ScrambleText(const QString& text, uint8_t key);
