#pragma once
// Closing files in the background. The last close of a file whose name is already gone frees its
// blocks, and on a volume mounted with discard waits until the device has discarded them: for a
// small file that costs more than its overwrite. A file whose close can report nothing new (its
// data synced and checked, its name removed, a file system without a flush on close) is handed
// over here and closed by a few threads while the erasure goes on.

#include "platform/RawIo.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class CloseQueue
{
public:
    // threads: closing threads, started with the first file; maxWaiting: files handed over and
    // not yet closed, beyond which close() waits (open descriptors stay bounded).
    explicit CloseQueue(int threads = 2, size_t maxWaiting = 64);
    // Closes every file handed over, then ends the threads.
    ~CloseQueue();
    CloseQueue(const CloseQueue&) = delete;
    CloseQueue& operator=(const CloseQueue&) = delete;

    // Takes the file and closes it soon (at once, on this thread, when no thread can be had).
    void close(RawFile&& file);
    // Returns once every file handed over so far is closed (its blocks freed).
    void drain();

private:
    void run();

    const int m_threadCount;
    const size_t m_maxWaiting;
    std::mutex m_mutex;
    std::condition_variable m_work;   // a file is waiting, or the queue ends
    std::condition_variable m_room;   // a file was closed
    std::deque<RawFile> m_waiting;
    size_t m_closing = 0;             // taken from m_waiting, close not yet returned
    bool m_ending = false;
    bool m_noThreads = false;
    std::vector<std::thread> m_threads;
};

} // namespace platform
