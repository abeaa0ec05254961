/*
 * Collects draw objects into nine bucket lists, each entry tagged with its effect, model, texture
 * and material, then sorts and draws them once per frame. Render first folds the previous frame's
 * counters into the maxima, sorts every bucket, and then, bucket by bucket, applies that bucket's
 * render states and hook before walking its list. Instanced objects go through one shared batch
 * that is flushed at the end of each bucket; all other objects draw themselves. Each entry holds a
 * shared owner, so its raw pointer stays valid until the bucket is emptied after drawing.
 */
#include "gfx/RenderQueue.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "gfx/DrawObj.h"
#include "gfx/DrawObjInstanced.h"
#include "gfx/Effect.h"
#include "gfx/GfxEngine.h"
#include "gfx/Model.h"
#include "gfx/Resources.h"
#include "gfx/StateMan.h"
#include "utility/HtmlLogger.h"

namespace Gfx {

RenderQueue::RenderQueue() = default;

RenderQueue::~RenderQueue() {
    // Figures for the developer, not a fault: a clean run logs no warning.
    GfxLog.Log(HtmlLogger::LOG_INFO, "Max draw calls was: %i", m_maxDrawCalls);
    GfxLog.Log(HtmlLogger::LOG_INFO, "Max draw calls without instancing was: %i", m_maxDrawsWithoutInstancing);
}

void RenderQueue::Submit(int bucket, const std::shared_ptr<IDrawObj>& object) {
    if (!object) return;
    const GfxState& top = object->TopState();
    // A top state without an effect, model or texture gives -1 for that tag.
    Submit(bucket, object, top.effect ? top.effect->Tag() : -1, top.model ? top.model->tag : -1,
           top.texture ? top.texture->tag : -1);
}

void RenderQueue::Submit(int bucket, const std::shared_ptr<IDrawObj>& object, int effectTag, int modelTag,
                         int textureTag) {
    // Null objects and buckets outside 0..8 are dropped silently.
    if (!object || bucket < 0 || bucket >= kBucketCount) return;
    RenderEntry e;
    e.effectTag = effectTag;
    e.modelTag = modelTag;
    e.textureTag = textureTag;
    const GfxState& top = object->TopState();
    e.materialTag = top.material ? top.material->tag : -1;
    e.object = object.get();
    // Holding the object here keeps it alive even if the scene destroys it before Render.
    e.holder = object;
    m_buckets[bucket].push_back(std::move(e));
}

void RenderQueue::SetViewPoint(const Geometry::Vector3& eye, const Geometry::Vector3& direction) {
    m_eye = eye;
    // Normalised so that a dot product is a distance along the view. With eye (0,0,0) and
    // direction (0,0,2), an object at (0,0,5) gets depth 5 and one at (0,0,-3) gets -3, so it is
    // drawn last.
    m_viewDir = direction.Normalized();
}

void RenderQueue::SortByDepth(std::vector<RenderEntry>& list) {
    // Farthest first along the view direction; equal depths keep their
    // order. Each depth is worked out once, not once per comparison.
    if (list.size() < 2) return;
    // The keys pair each depth with its original index; the sort compares depth only, so ties keep
    // their index order. Both scratch vectors are reused between calls.
    m_sortKeys.clear();
    for (size_t i = 0; i < list.size(); ++i)
        m_sortKeys.emplace_back(m_viewDir.Dot(list[i].object->GetPosition() - m_eye), i);
    std::stable_sort(m_sortKeys.begin(), m_sortKeys.end(),
                     [](const std::pair<float, size_t>& a, const std::pair<float, size_t>& b) { return a.first > b.first; });
    m_sorted.clear();
    for (const auto& k : m_sortKeys) m_sorted.push_back(std::move(list[k.second]));
    // After the swap, m_sorted holds the moved-from entries until the next clear.
    list.swap(m_sorted);
}

void RenderQueue::Sort() {
    // Sorting the opaque bucket by descending effect, then model, texture and material puts equal
    // states next to each other, so the batch changes state as seldom as possible.
    std::stable_sort(m_buckets[kOpaque].begin(), m_buckets[kOpaque].end(),
                     [](const RenderEntry& a, const RenderEntry& b) {
                         if (a.effectTag != b.effectTag) return a.effectTag > b.effectTag;
                         if (a.modelTag != b.modelTag) return a.modelTag > b.modelTag;
                         if (a.textureTag != b.textureTag) return a.textureTag > b.textureTag;
                         // Instances of one material together: a batch holds one
                         // material's emissive, specular and power.
                         return a.materialTag > b.materialTag;
                     });
    SortByDepth(m_buckets[kSeeThrough]);
    SortByDepth(m_buckets[kTranslucent]);
    // UI entries are drawn from the largest z to the smallest.
    std::stable_sort(m_buckets[kUI].begin(), m_buckets[kUI].end(), [](const RenderEntry& a, const RenderEntry& b) {
        return a.object->GetPosition().z > b.object->GetPosition().z;
    });
}

namespace {
StateMan* States() {
    GfxEngine* e = GfxEngine::Instance();
    return e ? e->GetStateMan() : nullptr;
}

void BlendOn() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
}  // namespace

// Buckets without a case keep whatever the previous bucket left. For example, opaque inherits the
// sky's blending off, and bucket 3 inherits bucket 2's blending on.
void RenderQueue::SetUpBucket(int bucket, Platform::GLDevice* device) {
    // Without a device (the queue's own tests) only the order is exercised.
    if (device) {
        switch (bucket) {
        case kSky:
            if (StateMan* sm = States()) sm->EndState();
            glDisable(GL_BLEND);
            break;
        case kBlended:
            BlendOn();
            break;
        case kUI:
            if (StateMan* sm = States()) sm->EndState();
            glDisable(GL_STENCIL_TEST);
            BlendOn();
            break;
        default:
            break;
        }
    }
    // The particle manager appends to buckets 3 and 6 here, and the text
    // manager draws in bucket 7.
    if (m_hook) m_hook(bucket);
}

size_t RenderQueue::EntryCount() const {
    size_t n = 0;
    for (const auto& b : m_buckets) n += b.size();
    return n;
}

void RenderQueue::Clear() {
    for (auto& b : m_buckets) b.clear();
}

void RenderQueue::Render(Platform::GLDevice* device) {
    // The maxima take the previous frame's counts before the reset, so after Render, DrawCalls()
    // reports only this frame.
    m_maxDrawCalls = std::max(m_maxDrawCalls, m_drawCalls);
    m_maxDrawsWithoutInstancing = std::max(m_maxDrawsWithoutInstancing, m_drawsWithoutInstancing);
    m_drawCalls = 0;
    m_drawsWithoutInstancing = 0;
    // The sort runs before any hook, so entries a hook appends keep their append order and come
    // after the sorted ones.
    Sort();
    DrawObjInstanced batch(GfxState(), device);
    for (int b = 0; b < kBucketCount; ++b) {
        SetUpBucket(b, device);
        std::vector<RenderEntry>& list = m_buckets[b];
        // Indexed: the set-up may have appended to this bucket.
        for (size_t i = 0; i < list.size(); ++i) {
            IDrawObj* obj = list[i].object;
            const GfxState& top = obj->TopState();
            if (top.flags & kStateInstanced) {
                // Counted as a draw call only when SetState or AddInstance returns true.
                // drawsWithoutInstancing counts every object as if it were drawn alone; the colour
                // falls back to white without a material.
                if (batch.SetState(top)) ++m_drawCalls;
                const Geometry::Vector3 colour = top.material ? top.material->diffuse : Geometry::Vector3(1, 1, 1);
                if (batch.AddInstance(obj->GetScale(), obj->GetPosition(), obj->GetOrientation().SafeNormalized(),
                                      colour, top.alpha))
                    ++m_drawCalls;
                ++m_drawsWithoutInstancing;
            } else {
                ++m_drawCalls;
                ++m_drawsWithoutInstancing;
                obj->Draw(device);
            }
            // The cull pushed a faded state for see-through objects. Popping it after the draw
            // returns the object to its own state next frame, and the count check always leaves
            // the base state in place.
            if (b == kSeeThrough && obj->StateCount() > 1) obj->PopState();
        }
        // Counted on every bucket, even an empty one. Ten plain objects in one frame therefore
        // count 10 + 9 = 19.
        ++m_drawCalls;
        ++m_drawsWithoutInstancing;
        batch.Draw(device);
        // Clearing releases the holders, so objects that are no longer in the scene can be freed
        // here.
        list.clear();
    }
}

}  // namespace Gfx
