#pragma once
// Small helpers the device benchmarks share: a reporter that drops every message, a runner for
// the reference programs (dd, mkfs, losetup) with an argument vector, and an erasure run started
// the way the program starts one.
#include "engine/EraseReporter.h"
#include "engine/RunController.h"

#include <QByteArray>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace bench {

struct QuietReporter : IEraseReporter
{
    void sendProgress(int64_t, int64_t, int64_t, int, int, const QString&, const QString&, int, int) override {}
    void sendResultLine(const QString&, int64_t, int64_t, const QString&) override {}
    void setStatusText(const QString&) override {}
    void writeLog(const QString&) override {}
    void logErasureError(uint32_t, const QString&, const QString&) override {}
    QString text(int, bool) override { return {}; }
    bool canErasePath(const QString&, int) override { return true; }
};

inline int run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(-1))
        return -1;
    if (out)
        *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Runs jobs through run (its controller owns the stop flag and the worker) and returns once the
// run has ended; the worker stays with run for its counts.
inline ErasureWorker& runToEnd(RunController& run, QList<ErasureWorker::Job> jobs,
                               ErasureWorker::Settings settings, RunRecorder& recorder)
{
    QEventLoop loop;
    const QMetaObject::Connection done =
        QObject::connect(&run, &RunController::finished, &loop, &QEventLoop::quit);
    run.start(std::move(jobs), std::move(settings), recorder, nullptr);
    if (run.isRunning())
        loop.exec();
    QObject::disconnect(done);
    return *run.worker();
}

} // namespace bench
