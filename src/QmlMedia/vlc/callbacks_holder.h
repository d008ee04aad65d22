#pragma once

#include <algorithm>
#include <cassert>
#include <deque>
#include <mutex>

namespace vlc {

/// A list of listeners (not owned), each at most once, notified in registration order.
/// Notification holds the list's lock, so a listener must not register or unregister
/// anything on the same holder from inside a notification.
template <typename T>
class callbacks_holder
{
public:
    callbacks_holder() = default;
    callbacks_holder(const callbacks_holder&) = delete;
    callbacks_holder& operator=(const callbacks_holder&) = delete;

    virtual ~callbacks_holder()
    {
        assert(m_callbacks.empty() && "_callbacks.empty()");
    }

    virtual void register_callback(T* callback)
    {
        std::lock_guard<std::mutex> lock(m_callbacks_mutex);
        add_locked(callback);
    }

    virtual void unregister_callback(T* callback)
    {
        std::lock_guard<std::mutex> lock(m_callbacks_mutex);
        remove_locked(callback);
    }

    bool has_callbacks() const
    {
        std::lock_guard<std::mutex> lock(m_callbacks_mutex);
        return !m_callbacks.empty();
    }

protected:
    template <typename F>
    void notify(F&& f)
    {
        std::lock_guard<std::mutex> lock(m_callbacks_mutex);
        for (T* callback : m_callbacks)
            f(callback);
    }

    /// Answers whether the list changed; a listener already present is not added again.
    bool add_locked(T* callback)
    {
        const bool absent = m_callbacks.end() == std::find(m_callbacks.begin(), m_callbacks.end(), callback);
        assert(absent && "_callbacks.end() == std::find( _callbacks.begin(), _callbacks.end(), callback )");
        if (!absent || !callback)
            return false;
        m_callbacks.push_back(callback);
        return true;
    }

    /// Answers whether the listener was in the list.
    bool remove_locked(T* callback)
    {
        auto it = std::find(m_callbacks.begin(), m_callbacks.end(), callback);
        if (it == m_callbacks.end())
            return false;
        m_callbacks.erase(it);
        return true;
    }

    mutable std::mutex m_callbacks_mutex;
    std::deque<T*> m_callbacks;
};

} // namespace vlc
