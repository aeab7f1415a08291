#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace hook {

// A call into the system that tests replace: a message box, the clock, the
// end of the program, the registry, a process start, a file test. Calls go
// to the real function unless a Replacement of the hook is alive. Plain C++.
template<typename Signature>
class Hook;

template<typename Signature>
class Replacement;

template<typename Result, typename... Args>
class Hook<Result(Args...)>
{
public:
    explicit Hook(Result (*real)(Args...))
        : m_real(real)
    {
    }
    Hook(const Hook &) = delete;
    Hook &operator=(const Hook &) = delete;

    Result operator()(Args... args) const
    {
        if (m_replacement)
            return m_replacement(std::forward<Args>(args)...);
        return m_real(std::forward<Args>(args)...);
    }

private:
    friend class Replacement<Result(Args...)>;

    Result (*m_real)(Args...);
    std::function<Result(Args...)> m_replacement;
};

// Replaces a hook's function for as long as it lives; the one it replaced
// comes back when it ends.
//
//     const hook::Replacement noBoxes(messagebox::messageBox,
//                                     [](const messagebox::MessageRequest &) { return messagebox::Answer::No; });
template<typename Signature>
class Replacement
{
public:
    Replacement(Hook<Signature> &hook, std::type_identity_t<std::function<Signature>> function)
        : m_hook(hook)
        , m_previous(std::exchange(hook.m_replacement, std::move(function)))
    {
    }
    ~Replacement() { m_hook.m_replacement = std::move(m_previous); }
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

private:
    Hook<Signature> &m_hook;
    std::function<Signature> m_previous;
};

} // namespace hook
