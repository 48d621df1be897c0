#pragma once
// The program's log, opened on a file of a scratch folder with logging on for the life of the
// object, so that a test reads what a run wrote to the log the way a user would.

#include "app/VantrellFileEraserApp.h"

#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

class LogCapture
{
public:
    LogCapture()
    {
        CVantrellFileEraserApp& app = theApp();
        app.m_logFile.close();
        m_savedEnabled = app.m_bLoggingEnabled;
        app.m_bLoggingEnabled = 1;
        m_path = m_dir.filePath(QStringLiteral("Vantrell.log"));
        m_open = app.m_logFile.open(m_path);
    }
    ~LogCapture()
    {
        theApp().m_logFile.close();
        theApp().m_bLoggingEnabled = m_savedEnabled;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }

    // The log as text: UTF-16LE after the byte-order mark, line ends as "\n".
    QString text() const
    {
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll().mid(2);
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                       bytes.size() / 2);
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return s;
    }
    QStringList lines() const { return text().split(QLatin1Char('\n')); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_savedEnabled = 1;
    bool m_open = false;
};

} // namespace testsupport
