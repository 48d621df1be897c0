#include "platform/CloseQueue.h"

#include <system_error>

namespace platform {

CloseQueue::CloseQueue(int threads, size_t maxWaiting)
    : m_threadCount(threads > 0 ? threads : 1), m_maxWaiting(maxWaiting > 0 ? maxWaiting : 1)
{
}

CloseQueue::~CloseQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    // Whatever no thread took (none could be started) is closed here.
    int ignored = 0;
    for (RawFile& f : m_waiting)
        if (f.isOpen())
            f.close(&ignored);
}

void CloseQueue::close(RawFile&& file)
{
    if (!file.isOpen())
        return;
    std::unique_lock lock(m_mutex);
    if (m_threads.empty() && !m_noThreads) {
        try {
            for (int i = 0; i < m_threadCount; ++i)
                m_threads.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            if (m_threads.empty())
                m_noThreads = true;
        }
    }
    if (m_noThreads) {
        lock.unlock();
        int ignored = 0;
        file.close(&ignored);
        return;
    }
    m_room.wait(lock, [this] { return m_waiting.size() < m_maxWaiting; });
    m_waiting.push_back(std::move(file));
    lock.unlock();
    m_work.notify_one();
}

void CloseQueue::drain()
{
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [this] { return m_waiting.empty() && m_closing == 0; });
}

void CloseQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return !m_waiting.empty() || m_ending; });
        if (m_waiting.empty())
            return;   // ending, and nothing left to close
        RawFile file = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_closing;
        lock.unlock();
        int ignored = 0;
        file.close(&ignored);
        lock.lock();
        --m_closing;
        m_room.notify_all();
    }
}

} // namespace platform
