// The digital signature of a run: MD5 hex and base64 of the run's status text, byte-exact, since
// reports and the cloud read the stored form.

#include "records/DigitalSignature.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Pairs a text with the results it must give. These are literals, not values worked out by the
// test, so a change in the text encoding, the digest or the base64 shows up as a mismatch.
struct Known
{
    QString text;
    const char* md5;
    // Encodes the UTF-8 text itself, not its digest: "f" gives "Zg==".
    const char* base64;
};

// Entry 0 is also the base text of the changed-character test below, so a long ASCII run text has
// to stay in first place.
const Known kKnown[] = {
    {QStringLiteral("ProcessStatusCompletedProcessModeStandardReportIDLocal7SoftwareVersion5.0.0.8"
                    "Erase File Folder3Successful2Failed1ComputerNamehost-1ProcessStartTime"
                    "December 17, 2026  01:02:03ProcessEndTimeDecember 17, 2026  01:09:59"
                    "MethodZero FillVerificationNone"),
     "cbe31c6c4969ef7265c0d48d0c60c01e",
     "UHJvY2Vzc1N0YXR1c0NvbXBsZXRlZFByb2Nlc3NNb2RlU3RhbmRhcmRSZXBvcnRJRExvY2FsN1NvZnR3YXJlVmVyc2lvbjUuMC4wLjhFcmFzZSBGaWxlIEZvbGRlcjNTdWNjZXNzZnVsMkZhaWxlZDFDb21wdXRlck5hbWVob3N0LTFQcm9jZXNzU3RhcnRUaW1lRGVjZW1iZXIgMTcsIDIwMjYgIDAxOjAyOjAzUHJvY2Vzc0VuZFRpbWVEZWNlbWJlciAxNywgMjAyNiAgMDE6MDk6NTlNZXRob2RaZXJvIEZpbGxWZXJpZmljYXRpb25Ob25l"},
    // A scheduled run (nothing after "ProcessMode") with a non-ASCII computer name: signed in UTF-8.
    {QStringLiteral("ProcessStatusAbgeschlossenProcessModeReportIDabc_Z-9SoftwareVersion5.0.0.8"
                    "Erase Deleted Data0Successful0Failed0ComputerNameRechner-\u00c4\u00f6\u00fc"
                    "ProcessStartTimeProcessEndTimeMethodVerification"),
     "fbd3aec98364d1749d062839be607149",
     "UHJvY2Vzc1N0YXR1c0FiZ2VzY2hsb3NzZW5Qcm9jZXNzTW9kZVJlcG9ydElEYWJjX1otOVNvZnR3YXJlVmVyc2lvbjUuMC4wLjhFcmFzZSBEZWxldGVkIERhdGEwU3VjY2Vzc2Z1bDBGYWlsZWQwQ29tcHV0ZXJOYW1lUmVjaG5lci3DhMO2w7xQcm9jZXNzU3RhcnRUaW1lUHJvY2Vzc0VuZFRpbWVNZXRob2RWZXJpZmljYXRpb24="},
    // Padding lengths of base64 and the digest of nothing.
    {QString(), "d41d8cd98f00b204e9800998ecf8427e", ""},
    {QStringLiteral("f"), "8fa14cdd754f91cc6554c9e71929cce7", "Zg=="},
    {QStringLiteral("fo"), "eed807024939b808083f0031a56e9872", "Zm8="},
    {QStringLiteral("foo"), "acbd18db4cc2f85cedef654fccc4a4d8", "Zm9v"},
};

TEST(DigitalSignature, KnownRunTextsGiveTheFixedSignature)
{
    for (const Known& k : kKnown) {
        const DigitalSignature::Signature s = DigitalSignature::Compute(k.text);
        EXPECT_EQ(s.strHex.toStdString(), k.md5) << k.text.toStdString();
        EXPECT_EQ(s.strBase64.toStdString(), k.base64) << k.text.toStdString();
        // Both ways to the digest must agree, or a text hashed alone would not match the digest in
        // its full signature.
        EXPECT_EQ(DigitalSignature::Md5HexOfText(k.text), s.strHex);
    }
}

TEST(DigitalSignature, AnyChangedCharacterChangesTheDigest)
{
    const QString base = kKnown[0].text;
    const QString digest = DigitalSignature::Md5HexOfText(base);
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    // Samples positions 0, 7, 14 and so on. Each pass starts from a fresh copy, so exactly one
    // character differs from the base.
    for (qsizetype i = 0; i < base.size(); i += 7) {
        QString changed = base;
        // Flipping the lowest bit gives a different character every time, and ASCII stays ASCII:
        // 'P' (0x50) at position 0 becomes 'Q' (0x51).
        changed[i] = QChar(changed[i].unicode() ^ 1);
        const QString other = DigitalSignature::Md5HexOfText(changed);
        EXPECT_NE(other, digest) << i;
        EXPECT_TRUE(hex.match(other).hasMatch()) << other.toStdString();
    }
}

TEST(DigitalSignature, DigestBytesAreWrittenInOrderTwoPerByte)
{
    unsigned char bytes[16];
    // 17 is 0x11, so byte i shows the hex digit i twice: 1 gives 0x11, and 15 gives 255 or 0xff,
    // which still fits a byte. Byte 0 must come out as "00", with its leading zero.
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i * 17);
    EXPECT_EQ(DigitalSignature::Md5HexDigest(bytes).toStdString(),
              "00112233445566778899aabbccddeeff");
}

} // namespace
