// The ordered stack, bottom first, in which a part keeps its layers and a scene player its modifiers: the
// script's create, update and delete events on it, and the removal of one expired effect per frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "engine/frame_context.h"
#include "engine/script_event.h"

template <class Effect>
class CEffectStack {
public:
    // kind names the effects in the error of an UPDATE that finds none: "Could not find any <kind> named [..].".
    explicit CEffectStack(const char* kind) : m_kind(kind) {}
    ~CEffectStack() { Clear(); }
    CEffectStack(const CEffectStack&) = delete;
    CEffectStack& operator=(const CEffectStack&) = delete;

    const std::vector<std::unique_ptr<Effect>>& Items() const { return m_items; }
    size_t Size() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }
    // By index: an index stays valid when an effect's own step reshapes the stack.
    Effect* operator[](size_t index) const { return m_items[index].get(); }
    // The first effect, bottom to top, with exactly this name.
    Effect* Find(const std::string& name) const {
        for (const std::unique_ptr<Effect>& effect : m_items) {
            if (effect->GetName() == name) return effect.get();
        }
        return nullptr;
    }

    // CREATE in a frame: the made effect learns the frame, goes to the bottom or the top, takes the user name and
    // the parameters in script order, then runs Init and, for an effect that has them, its children. While a part loads, a parameter
    // named "_<name>" is kept apart as an extra parameter of the effect (for effects that keep them).
    Effect* Create(std::unique_ptr<Effect> made, const ScriptEvent& event, const FrameContext& frame,
                   bool loading = false) {
        Effect* effect = made.get();
        effect->SetCreationFrame(frame);
        effect->SetLocation(event.location);
        if (event.insertAtBottom) m_items.insert(m_items.begin(), std::move(made));
        else m_items.push_back(std::move(made));
        if (!event.userName.empty()) effect->SetName(event.userName);
        for (const ScriptParam& param : event.params) {
            if constexpr (requires { effect->AddExtraParam(param.name, param.value); }) {
                if (loading && !param.name.empty() && param.name[0] == '_') {
                    effect->AddExtraParam(param.name.substr(1), param.value);
                    continue;
                }
            }
            effect->SetParam(param.name, param.value);
        }
        effect->Init();
        if constexpr (requires { effect->ApplyChildren(event.children, frame); })
            effect->ApplyChildren(event.children, frame);
        return effect;
    }

    // UPDATE in a frame: the first effect of that name, else the user error; its parameters in script order, a
    // restart at the frame's time,
    // its children, then the move to the top or the bottom. The children may reshape the stack, so the effect is
    // found again before it moves.
    void Update(const ScriptEvent& event, const FrameContext& frame) {
        auto found = FindByName(event.name);
        if (found == m_items.end()) ThrowUserError("Could not find any %s named [%s].", m_kind, event.name.c_str());
        Effect* effect = found->get();
        for (const ScriptParam& param : event.params) effect->SetParam(param.name, param.value);
        if (event.restart) effect->SetStartTime(frame.now);
        if constexpr (requires { effect->ApplyChildren(event.children, frame); })
            effect->ApplyChildren(event.children, frame);
        if (event.move != kMoveTop && event.move != kMoveBottom) return;
        found = std::find_if(m_items.begin(), m_items.end(), [effect](const auto& item) { return item.get() == effect; });
        if (found == m_items.end()) return;
        std::unique_ptr<Effect> moving = std::move(*found);
        m_items.erase(found);
        if (event.move == kMoveTop) m_items.push_back(std::move(moving));
        else m_items.insert(m_items.begin(), std::move(moving));
    }

    // DELETE: the first effect of that name is taken out, released and destroyed; no such name is no error.
    void Delete(const std::string& name) {
        auto found = FindByName(name);
        if (found != m_items.end()) Remove(found);
    }

    // The first effect, bottom to top, that has auto delete and is no longer alive at now is taken out, released and
    // destroyed: at most one per frame. A named effect is never asked, so its local time stays its own.
    bool RemoveOneExpired(float now) {
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if ((*it)->IsAutoDelete() && !(*it)->IsAlive(now)) {
                Remove(it);
                return true;
            }
        }
        return false;
    }

    // Every effect, bottom to top, is released and destroyed in turn.
    void Clear() {
        for (std::unique_ptr<Effect>& effect : m_items) {
            effect->Release();
            effect.reset();
        }
        m_items.clear();
    }

private:
    using Iterator = typename std::vector<std::unique_ptr<Effect>>::iterator;

    Iterator FindByName(const std::string& name) {
        return std::find_if(m_items.begin(), m_items.end(), [&name](const auto& item) { return item->GetName() == name; });
    }
    void Remove(Iterator at) {
        std::unique_ptr<Effect> removed = std::move(*at);
        m_items.erase(at);
        removed->Release();
    }

    const char* m_kind;
    std::vector<std::unique_ptr<Effect>> m_items;
};
