#pragma once
#include <cstdint>

// A deferred call: either a member function bound to an object or a plain function. Calling an
// empty functor does nothing. Every functor has the same plain layout whatever it calls, so
// tables (the callback registry, jobs) keep them as FunctorBase and give them their type back.
namespace Fenra
{
class FunctorBase
{
public:
    // The object a bound call goes to; null for a plain function or an empty functor.
    void* getObject() const { return m_object; }
    bool isEmpty() const { return m_call == nullptr; }
    // Whether both call the same thing on the same object: a listener list holds a call once.
    bool isSameCall(const FunctorBase& other) const
    {
        return m_object == other.m_object && m_function == other.m_function && m_call == other.m_call;
    }

protected:
    using ErasedCall = void (*)();
    void* m_object = nullptr;
    ErasedCall m_function = nullptr;
    ErasedCall m_call = nullptr;
};

template <class... Arguments> class Functor : public FunctorBase
{
public:
    using Function = void (*)(Arguments...);

    Functor() = default;
    Functor(Function function)
    {
        if (function != nullptr)
        {
            m_function = reinterpret_cast<ErasedCall>(function);
            m_call = reinterpret_cast<ErasedCall>(&callFunction);
        }
    }
    // A call of Method on object.
    template <auto Method, class T> static Functor bind(T* object)
    {
        Functor functor;
        functor.m_object = object;
        functor.m_call = reinterpret_cast<ErasedCall>(&callMember<T, Method>);
        return functor;
    }
    // A functor kept as its base: only for one that was made with these arguments.
    static Functor from(const FunctorBase& base)
    {
        Functor functor;
        static_cast<FunctorBase&>(functor) = base;
        return functor;
    }

    void operator()(Arguments... arguments) const
    {
        if (m_call != nullptr)
            reinterpret_cast<Call>(m_call)(*this, arguments...);
    }

private:
    using Call = void (*)(const Functor&, Arguments...);

    static void callFunction(const Functor& self, Arguments... arguments)
    {
        reinterpret_cast<Function>(self.m_function)(arguments...);
    }
    template <class T, auto Method> static void callMember(const Functor& self, Arguments... arguments)
    {
        (static_cast<T*>(self.m_object)->*Method)(arguments...);
    }
};
} // namespace Fenra
