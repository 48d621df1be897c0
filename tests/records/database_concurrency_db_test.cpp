// Four threads share one store for a few seconds, as the GUI, the erasure worker and the upload
// worker do: no statement interleaves with another (no protocol error), and no row is lost.
#include "database_fixture.h"

#include <QElapsedTimer>
#include <atomic>
#include <thread>

using dbtest::StoreTest;

// Each writing thread counts only what the store reported as stored. After the joins, those counts
// must equal what a separate connection finds in the tables.
TEST_F(StoreTest, FourThreadsWriteAndReadWithoutErrorsOrLostRows)
{
    // Both runs must exist before the threads start, because the reader expects to find them on
    // its first pass.
    startRun("RunA");
    startRun("RunB", 1);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> filesA{0}, filesB{0}, freeB{0}, rekeyed{0}, reads{0};

    auto check = [&](bool ok) {
        if (!ok)
            ++failures;
    };

    std::thread writerA([&] {
        for (int i = 0; !stop; ++i) {
            const bool ok = store.InsertFileData("RunA", QStringLiteral("a%1 '😀").arg(i),
                                                 QStringLiteral("/a/%1").arg(i), "Completed", "s",
                                                 "e", i, {});
            check(ok);
            // Adds 1 or 0, and only after the insert has returned, so the table can be at most one
            // row ahead of this counter.
            filesA += ok;
        }
    });
    std::thread writerB([&] {
        for (int i = 0; !stop; ++i) {
            std::vector<FileEraseRecord> batch(20);
            for (int k = 0; k < 20; ++k) {
                batch[size_t(k)].strProcessId = "RunB";
                batch[size_t(k)].strFileName = QStringLiteral("b%1-%2").arg(i).arg(k);
                batch[size_t(k)].strFilePath = QStringLiteral("/b/%1/%2").arg(i).arg(k);
                batch[size_t(k)].llFileSize = k;
            }
            const bool ok = store.InsertFileDataBatch(batch);
            check(ok);
            // Counts a batch as all 20 rows or none, so a batch reported as failed must leave no
            // rows behind for the final count to match.
            filesB += ok ? 20 : 0;
            const bool free = store.InsertDeletedData("RunB", "C:\\", "Label", 10, 10, "Completed", "s", "e");
            check(free);
            freeB += free;
        }
    });
    std::thread reader([&] {
        int lastA = 0;
        while (!stop) {
            const int before = filesA;
            const auto rows = store.SelectFileData("RunA");
            // Loaded after the read to give the upper limit. If 5 rows are counted and the sixth
            // is stored but not yet counted, the read may return 6, which is after + 1.
            const int after = filesA;
            // Never fewer rows than were stored before the read, never more than after it.
            if (int(rows.size()) < before || int(rows.size()) > after + 1 || int(rows.size()) < lastA)
                ++failures;
            lastA = int(rows.size());
            // The quote and the emoji at the end of each name show that escaping and four-byte
            // UTF-8 survive, and that no row of another run got in.
            for (const FileDataRow& r : rows)
                if (!r.FileName.startsWith('a') || !r.FileName.endsWith(QStringLiteral("'😀")))
                    ++failures;
            if (store.SelectProcessInfo("RunB").size() != 10)
                ++failures;
            // A lower limit only: RunA and RunB are there from the start, while the uploader keeps
            // adding runs with the same date.
            if (store.SelectProcessesByDate("December 17,2026", "December 17,2026", 0).size() < 2)
                ++failures;
            ++reads;
        }
    });
    std::thread uploader([&] {
        for (int i = 0; !stop; ++i) {
            // The counter makes both IDs new on each pass, so passes never collide with each
            // other.
            const QString local = QStringLiteral("LocalU%1").arg(i);
            const QString cloud = QStringLiteral("Cloud%1").arg(i);
            check(store.InsertProcessInfo(local, 0, 0, 0, "December 17, 2026  11:00:00", "", 3, 1, "", 0));
            UserDataRecord u;
            u.strProcessId = local;
            check(store.InsertUserData(u));
            check(store.InsertEraseVolume(local, "E", "Completed", "s", "e", "", "ext4", "8", "8"));
            // Needs the user data row inserted above, since the final check looks for 'abc' in
            // that table under the cloud ID.
            check(store.UpdateDigitalSignature("abc", local, "YWJj"));
            const bool ok = store.RekeyVolumeRecords(local, cloud);
            check(ok);
            rekeyed += ok;
            // No row here would mean the volume was lost in the move, and two that it was
            // duplicated.
            if (store.SelectEraseVolume(cloud).size() != 1)
                ++failures;
        }
    });

    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Threads test the flag only between passes, so a pass under way finishes and is counted. The
    // counters are final only after all four joins.
    stop = true;
    writerA.join();
    writerB.join();
    reader.join();
    uploader.join();

    EXPECT_EQ(failures.load(), 0);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(notices.shown().empty()) << notices.shown().front().text.toStdString();
    EXPECT_TRUE(notices.logged().empty()) << notices.logged().front().toStdString();
    // These minimums keep the test from passing when the threads did hardly any work.
    EXPECT_GT(filesA.load(), 50);
    EXPECT_GT(filesB.load(), 50);
    EXPECT_GT(reads.load(), 5);
    EXPECT_GT(rekeyed.load(), 5);
    // count() gives -1 when there is no value, so a failed query cannot match a counter.
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellFileData` WHERE `ProcessID` = 'RunA'"), filesA.load());
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellFileData` WHERE `ProcessID` = 'RunB'"), filesB.load());
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellDeletedData` WHERE `ProcessID` = 'RunB'"), freeB.load());
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` LIKE 'Cloud%'"), rekeyed.load());
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellEraseVolume` WHERE `ProcessID` LIKE 'Cloud%'"), rekeyed.load());
    EXPECT_EQ(raw->count("SELECT COUNT(*) FROM `VantrellUserData` WHERE `ProcessID` LIKE 'Cloud%' AND `DigitalSignature` = 'abc'"),
              rekeyed.load());
}
