/*
 * Declares a common interface and a wrapper that implements it too, so a wrapper can stand where
 * the plain object is expected and can itself be wrapped.
 */
#pragma once
#include <cstdint>

// An object of eight operations, and a wrapper that forwards each to the same operation of the
// object it wraps.
class ForwardedObject
{
public:
    virtual uintptr_t Operation0(uintptr_t argument) = 0;
    virtual uintptr_t Operation1(uintptr_t argument) = 0;
    virtual uintptr_t Operation2(uintptr_t argument) = 0;
    virtual uintptr_t Operation3(uintptr_t argument) = 0;
    virtual uintptr_t Operation4(uintptr_t argument) = 0;
    virtual uintptr_t Operation5(uintptr_t argument) = 0;
    virtual uintptr_t Operation6(uintptr_t argument) = 0;
    virtual uintptr_t Operation7(uintptr_t argument) = 0;

protected:
    // Protected and not virtual: an object cannot be deleted through a pointer to this interface.
    ~ForwardedObject() = default;
};

class ForwardingWrapper final : public ForwardedObject
{
public:
    explicit ForwardingWrapper(ForwardedObject* object) : wrapped(object) {}

    uintptr_t Operation0(uintptr_t argument) override;
    uintptr_t Operation1(uintptr_t argument) override;
    uintptr_t Operation2(uintptr_t argument) override;
    uintptr_t Operation3(uintptr_t argument) override;
    uintptr_t Operation4(uintptr_t argument) override;
    uintptr_t Operation5(uintptr_t argument) override;
    uintptr_t Operation6(uintptr_t argument) override;
    uintptr_t Operation7(uintptr_t argument) override;

    // Borrowed: the wrapper has no destructor that releases it, so the object must outlive the
    // calls made through the wrapper.
    ForwardedObject* wrapped;
};
