#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace UILayouts
{
class AnimationPlayerList;
}

// The parent interface of the UI elements: anything an element can hang from (a layout instance,
// an element group, a map element) answers the element's matrices through it. Matrices have row 3
// as the translation. An element has a parent and an offset in its parent's space.
class TransformProvider
{
public:
    // Takes the next provider id (the first one handed out is 0) and clears the parent.
    virtual uint32_t AssignId()
    {
        id = uint32_t(++s_lastId);
        parent = nullptr;
        return id;
    }
    // The transform up to, but not including, the ancestor with that id. A layout answers its
    // world matrix here as well.
    virtual void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t ancestorId) = 0;
    virtual void GetWorldTransform(KoMathVPU::Matrix44& out) = 0;
    // The matrix that ties world-space layouts to a game object: the parent's, or the identity at
    // the top of the tree.
    virtual void GetBoundMatrix(KoMathVPU::Matrix44& out)
    {
        if (parent != nullptr)
        {
            parent->GetBoundMatrix(out);
            return;
        }
        out = Identity();
    }
    // The animation players the children follow; none in the base.
    virtual UILayouts::AnimationPlayerList* GetAnimationPlayers() { return nullptr; }

    static KoMathVPU::Matrix44 Identity()
    {
        return KoMathVPU::Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    }

    TransformProvider* parent = nullptr;
    uint32_t id = 0;

    // For tests: the next AssignId hands out id 0 again.
    static void ResetIdCounterForTests() { s_lastId = -1; }

protected:
    ~TransformProvider() = default;

private:
    static inline int32_t s_lastId = -1;
};

// A plain element.
class UiPlainElement : public TransformProvider
{
public:
    void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t ancestorId) override;
    void GetWorldTransform(KoMathVPU::Matrix44& out) override;

    KoMathVPU::Vector4 position = {}; // x and y used
};

// An element holding twelve child elements by value.
class UiElementGroup : public TransformProvider
{
public:
    static constexpr uint32_t kChildren = 12;

    // Takes ids for the group and its children, which hang from it.
    uint32_t AssignId() override
    {
        const uint32_t own = TransformProvider::AssignId();
        for (UiPlainElement& child : children)
        {
            child.AssignId();
            child.parent = this;
        }
        return own;
    }
    void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t ancestorId) override;
    void GetWorldTransform(KoMathVPU::Matrix44& out) override;

    KoMathVPU::Vector4 position = {};
    UiPlainElement children[kChildren];
};

// The top of a chain: it answers its own transform.
class UiRootElement final : public TransformProvider
{
public:
    void GetTransformRelativeTo(KoMathVPU::Matrix44& out, uint32_t) override { out = transform; }
    void GetWorldTransform(KoMathVPU::Matrix44& out) override { out = transform; }

    KoMathVPU::Matrix44 transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
};
