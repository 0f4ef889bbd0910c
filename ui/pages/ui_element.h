#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The least of the UI managers' element tree that the element transforms need. An element has a
// parent and an offset in its parent's space; transforms are matrices with row 3 the
// translation. The transforms themselves are the application's members (app/members).
class UiElement
{
public:
    // Takes the next element id (the first element reset gets 0) and clears the parent.
    virtual void Reset()
    {
        id = uint32_t(++s_lastId);
        parent = nullptr;
    }
    virtual void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t ancestorId) = 0;
    virtual void GetWorldTransform(KoMathVPU::Matrix44& out) = 0;
    // The identity, with row 3 all zero, at the top of the tree; else the parent's.
    virtual void GetRootTransform(KoMathVPU::Matrix44& out)
    {
        if (parent != nullptr)
        {
            parent->GetRootTransform(out);
            return;
        }
        out.rows[0] = KoMathVPU::Vector4{1.0f, 0.0f, 0.0f, 0.0f};
        out.rows[1] = KoMathVPU::Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        out.rows[2] = KoMathVPU::Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        out.rows[3] = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    virtual uint32_t Query() { return 0; }

    UiElement* parent = nullptr;
    uint32_t id = 0;

    // For tests: the next Reset hands out id 0 again.
    static void ResetIdCounterForTests() { s_lastId = -1; }

protected:
    ~UiElement() = default;

private:
    static inline int32_t s_lastId = -1;
};

// A plain element.
class UiPlainElement : public UiElement
{
public:
    void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t ancestorId) override;
    void GetWorldTransform(KoMathVPU::Matrix44& out) override;

    KoMathVPU::Vector4 position = {}; // x and y used
};

// An element holding twelve child elements by value.
class UiElementGroup : public UiElement
{
public:
    static constexpr uint32_t kChildren = 12;

    // Resets the group and its children, which hang from it.
    void Reset() override
    {
        UiElement::Reset();
        for (UiPlainElement& child : children)
        {
            child.Reset();
            child.parent = this;
        }
    }
    void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t ancestorId) override;
    void GetWorldTransform(KoMathVPU::Matrix44& out) override;

    KoMathVPU::Vector4 position = {};
    UiPlainElement children[kChildren];
};

// The top of a chain: it answers its own transform.
class UiRootElement final : public UiElement
{
public:
    void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t) override { out = transform; }
    void GetWorldTransform(KoMathVPU::Matrix44& out) override { out = transform; }

    KoMathVPU::Matrix44 transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
};
