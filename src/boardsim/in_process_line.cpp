// The in-process line: two queues under one lock, and the names by which
// hosts find the boards that serve on one.

#include "in_process_line.h"

#include "board_wire.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace virtualboard {

namespace {

// One line's state, owned jointly by the board's wire and the host's handles. `changed` is the one
// signal for both directions, so a waiter can be woken by news meant for the other side. Both
// handlers run with this mutex held: one that called back into the line would deadlock.
struct Queues
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string toBoard;
    std::string toHost;
    bool boardOpen = true;
    bool hostOpen = false;
    // Stays set until the next receive() ends, so a wake() that comes before the board waits is
    // not lost.
    bool woken = false;
    std::function<void()> onGone;
    std::function<void()> onArrival;
};

std::mutex g_namesMutex;
// Weak, so that a name alone does not keep a line's queues alive.
std::map<std::string, std::weak_ptr<Queues>> g_names;
unsigned g_lastNumber = 0;

class InProcessHostLine : public HostLine
{
public:
    explicit InProcessHostLine(std::shared_ptr<Queues> line) : m_line(std::move(line)) {}
    ~InProcessHostLine() override { close(); }

    OpenResult open() override
    {
        std::lock_guard lock(m_line->mutex);
        if (!m_line->boardOpen)
            return OpenResult::Gone;
        // hostOpen belongs to the line, m_open to this handle: opening the same handle twice still
        // gives Opened, while a second handle on the line gets InUse.
        if (m_line->hostOpen)
            return m_open ? OpenResult::Opened : OpenResult::InUse;
        m_line->hostOpen = m_open = true;
        return OpenResult::Opened;
    }

    void close() override
    {
        std::lock_guard lock(m_line->mutex);
        // A handle that does not hold the line must not end another host's session or clear its
        // handlers.
        if (!m_open)
            return;
        m_open = false;
        m_line->hostOpen = false;
        m_line->onGone = nullptr;
        m_line->onArrival = nullptr;
    }

    bool gone() const override
    {
        std::lock_guard lock(m_line->mutex);
        return !m_line->boardOpen;
    }

    bool write(const char *bytes, std::size_t size) override
    {
        {
            std::lock_guard lock(m_line->mutex);
            if (!m_line->boardOpen)
                return false;
            // This direction has no limit: the host does not wait for the board to read.
            m_line->toBoard.append(bytes, size);
        }
        m_line->changed.notify_all();
        return true;
    }

    std::string readAll() override
    {
        std::string bytes;
        {
            std::lock_guard lock(m_line->mutex);
            bytes.swap(m_line->toHost);
        }
        m_line->changed.notify_all();   // room for the board again
        return bytes;
    }

    std::size_t available() const override
    {
        std::lock_guard lock(m_line->mutex);
        return m_line->toHost.size();
    }

    void clear() override
    {
        {
            std::lock_guard lock(m_line->mutex);
            m_line->toHost.clear();
            m_line->toBoard.clear();
        }
        m_line->changed.notify_all();
    }

    void setGoneHandler(std::function<void()> handler) override
    {
        std::lock_guard lock(m_line->mutex);
        // Without the line open the handler is dropped, so it has to be set after open().
        m_line->onGone = m_open ? std::move(handler) : nullptr;
    }

    void setArrivalHandler(std::function<void()> handler) override
    {
        std::lock_guard lock(m_line->mutex);
        m_line->onArrival = m_open ? std::move(handler) : nullptr;
    }

private:
    std::shared_ptr<Queues> m_line;
    bool m_open = false;
};

class InProcessWire : public BoardWire
{
public:
    ~InProcessWire() override { close(); }

    bool open(std::string &name, std::string &) override
    {
        m_line = std::make_shared<Queues>();
        std::lock_guard lock(g_namesMutex);
        m_name = "VirtualBoard" + std::to_string(++g_lastNumber);
        g_names[m_name] = m_line;
        name = m_name;
        return true;
    }

    long receive(char *buffer, std::size_t size, int timeoutMs) override
    {
        std::unique_lock lock(m_line->mutex);
        m_line->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return !m_line->toBoard.empty() || m_line->woken; });
        // Cleared however the wait ended. Bytes beyond `size` stay queued, and the next call
        // returns with them at once.
        m_line->woken = false;
        const std::size_t n = std::min(size, m_line->toBoard.size());
        m_line->toBoard.copy(buffer, n);
        m_line->toBoard.erase(0, n);
        return static_cast<long>(n);
    }

    void wake() override
    {
        {
            std::lock_guard lock(m_line->mutex);
            m_line->woken = true;
        }
        m_line->changed.notify_all();
    }

    long send(const char *bytes, std::size_t size) override
    {
        std::unique_lock lock(m_line->mutex);
        if (!m_line->boardOpen)
            return -1;
        // The min keeps the unsigned subtraction from wrapping. With 65,000 bytes waiting there is
        // room for 536: of 600 offered, 536 are taken and the caller has to offer the rest again.
        const std::size_t room = HostQueueBytes - std::min(m_line->toHost.size(), HostQueueBytes);
        if (room == 0) {
            // The host is not reading: wait a little for it, as a write on a
            // full tty queue would be tried again.
            m_line->changed.wait_for(lock, std::chrono::milliseconds(5));
            return 0;
        }
        const std::size_t n = std::min(size, room);
        m_line->toHost.append(bytes, n);
        // Under the lock, as the gone handler: a host that closes meanwhile
        // has cleared it.
        if (m_line->onArrival)
            m_line->onArrival();
        lock.unlock();
        m_line->changed.notify_all();
        return static_cast<long>(n);
    }

    std::size_t untaken() override
    {
        std::lock_guard lock(m_line->mutex);
        // Bytes may be queued with no host on the line, but nobody is there to take them; 0 keeps
        // a closing board from waiting for that.
        return m_line->hostOpen ? m_line->toHost.size() : 0;
    }

    void close() override
    {
        if (!m_line)
            return;
        {
            // The name goes first, so a host looking for the board from here on finds nothing. The
            // two locks are taken one after the other and not nested, which leaves no lock order
            // to get wrong.
            std::lock_guard names(g_namesMutex);
            g_names.erase(m_name);
        }
        {
            std::lock_guard lock(m_line->mutex);
            // The destructor closes again after an explicit close(); this return keeps onGone from
            // running twice.
            if (!m_line->boardOpen)
                return;
            m_line->boardOpen = false;
            m_line->toHost.clear();
            m_line->toBoard.clear();
            // Under the lock: a host that closes meanwhile has cleared it.
            if (m_line->onGone)
                m_line->onGone();
        }
        m_line->changed.notify_all();
    }

private:
    std::shared_ptr<Queues> m_line;
    std::string m_name;
};

} // namespace

std::unique_ptr<BoardWire> makeInProcessWire()
{
    return std::make_unique<InProcessWire>();
}

std::shared_ptr<HostLine> findInProcessLine(const std::string &name)
{
    std::lock_guard lock(g_namesMutex);
    const auto found = g_names.find(name);
    if (found == g_names.end())
        return nullptr;
    std::shared_ptr<Queues> line = found->second.lock();
    // The handle shares ownership, so the queues outlive the board's wire while a host still holds
    // it, and gone() can still be asked.
    return line ? std::make_shared<InProcessHostLine>(std::move(line)) : nullptr;
}

} // namespace virtualboard
