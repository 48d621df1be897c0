// The desktop integration that scripts/run installs for the user: a menu entry that starts the
// program, with the program's icon in the user's icon theme folder.

#include "support/TestSupport.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the install-actions script in a scratch home and compares the menu entry and icon it leaves
// there with the expected lines and the source image. A file that cannot be opened reads as empty,
// so the emptiness checks also catch a missing one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DesktopEntry, InstallsAMenuEntryWithTheProgramsIcon)
{
    testsupport::ScratchHome home;
    // The blank in the path is deliberate: the Exec line checked below must carry the path in
    // quotes.
    const QString exe = QStringLiteral("/opt/vantrell build/bin/vantrell");
    ASSERT_EQ(testsupport::runProgram(QStringLiteral(VANTRELL_SOURCE_DIR "/res/desktop/install-actions"), {exe}), 0);

    const QString entryPath = home.dataHome() + QStringLiteral("/applications/vantrell-file-eraser.desktop");
    const QString entry = QString::fromUtf8(readAll(entryPath));
    ASSERT_FALSE(entry.isEmpty()) << entryPath.toStdString();
    const QStringList lines = entry.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=Vantrell File Eraser")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"") + exe + QLatin1Char('"')));
    EXPECT_TRUE(lines.contains(QStringLiteral("Icon=vantrell-file-eraser")));
    EXPECT_FALSE(entry.contains(QLatin1Char('@'))) << "every placeholder is filled";

    const QByteArray icon = readAll(home.dataHome() + QStringLiteral("/icons/hicolor/scalable/apps/vantrell-file-eraser.svg"));
    // Checked before the comparison, because two unreadable files would both read as empty and
    // compare equal.
    EXPECT_FALSE(icon.isEmpty());
    EXPECT_EQ(icon, readAll(QStringLiteral(VANTRELL_SOURCE_DIR "/res/images/app_icon.svg")));
}

} // namespace
