/*
 * Owns the effect systems by name and the runners playing them on texts. RunEffect starts a runner
 * with a pointer into m_systems, stores it in m_runners and indexes its position by text. Each
 * text therefore has at most one indexed runner. Update advances the runners and removes finished
 * ones; StopEffect and Clear detach them early. The free functions at the end forward to the
 * single Instance.
 */
#include "screens/TextMan.h"

#include <climits>

#include "screens/TextEffectParser.h"
#include "screens/TextEffectSystemRunner.h"
#include "screens/TextObj.h"
#include "utility/Diagnostics.h"

namespace GameLogicView {

TextMan& TextMan::Instance() {
    static TextMan instance;
    return instance;
}

TextMan::~TextMan() { Clear(); }

bool TextMan::LoadEffects(const std::string& fileName) {
    // Running effects are stopped before the map is emptied because their runners were started
    // with pointers into m_systems. After a failed read the map stays empty.
    Clear();
    m_systems.clear();
    TextEffectParser parser([this](const TextEffectSystem& s) { AddEffectSystem(s); });
    return parser.ParseFile(fileName);
}

void TextMan::LoadEffectsText(const std::string& text, const std::string& name) {
    Clear();
    m_systems.clear();
    TextEffectParser parser([this](const TextEffectSystem& s) { AddEffectSystem(s); });
    parser.ParseText(text, name);
}

// A later system with the same name replaces the earlier one.
void TextMan::AddEffectSystem(const TextEffectSystem& system) { m_systems[system.name] = system; }

const TextEffectSystem* TextMan::FindEffectSystem(const std::string& name) const {
    auto it = m_systems.find(name);
    return it == m_systems.end() ? nullptr : &it->second;
}

std::shared_ptr<TextObj> TextMan::CreateTextObj() { return std::make_shared<TextObj>(); }

std::shared_ptr<TextObj> TextMan::CreateTextObjWithEffect(const std::string& effect) {
    std::shared_ptr<TextObj> text = CreateTextObj();
    RunEffect(text, effect);
    return text;
}

std::shared_ptr<TextEffectSystemRunner> TextMan::RunEffect(const std::shared_ptr<TextObj>& text,
                                                           const std::string& effect) {
    // A null text gets no runner, and nothing is stopped.
    if (!text) return nullptr;
    // The old effect stops even when the new name is unknown, so an unknown name leaves the text
    // with no effect.
    StopEffect(text);
    const TextEffectSystem* system = FindEffectSystem(effect);
    if (!system) {
        Utility::ReportWarning("Text effect \"" + effect + "\" is not defined; the text is left as it is");
        return nullptr;
    }
    auto runner = std::make_shared<TextEffectSystemRunner>();
    runner->Start(system, text);
    text->SetRunner(runner);
    m_runners.push_back(runner);
    // The index keeps the runner's position so StopEffect can erase it without searching the list.
    m_index[text] = std::prev(m_runners.end());
    return runner;
}

void TextMan::StopEffect(const std::shared_ptr<TextObj>& text) {
    auto it = m_index.find(text);
    if (it == m_index.end()) return;
    const RunnerList::iterator place = it->second;
    // Hold both while they come apart: the list and the index may hold the last references.
    std::shared_ptr<TextEffectSystemRunner> runner = *place;
    std::shared_ptr<TextObj> keep = text;
    m_index.erase(it);
    m_runners.erase(place);
    // The text's effects are stopped before the runner itself.
    keep->StopEffects();
    runner->Stop();
}

void TextMan::Update(unsigned ms) {
    // Elapsed times above INT_MAX are clamped to INT_MAX.
    const int step = ms > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
    for (auto it = m_runners.begin(); it != m_runners.end();) {
        // The local copy keeps the runner alive while it updates and is removed.
        std::shared_ptr<TextEffectSystemRunner> runner = *it;
        if (!runner->IsFinished()) runner->Update(step);
        if (!runner->IsFinished()) {
            ++it;
            continue;
        }
        std::shared_ptr<TextObj> text = runner->GetText();
        if (text) {
            // The text is told to stop its effects only while this runner is still its own;
            // otherwise only this runner is stopped, leaving the text's newer runner alone.
            if (text->GetRunner() == runner)
                text->StopEffects();
            else
                runner->Stop();
            auto idx = m_index.find(text);
            // The index entry goes only if it points at this position, so an entry for a newer
            // runner on the same text stays.
            if (idx != m_index.end() && idx->second == it) m_index.erase(idx);
        }
        it = m_runners.erase(it);
    }
}

void TextMan::ForEachRunning(
    const std::function<void(const std::shared_ptr<TextObj>&, const std::string&)>& visit) const {
    // Finished runners, and those with no text or system, are skipped.
    for (const auto& runner : m_runners)
        if (runner && !runner->IsFinished() && runner->GetText() && runner->GetSystem())
            visit(runner->GetText(), runner->GetSystem()->name);
}

void TextMan::Clear() {
    // The list is swapped out and the index emptied before anything is stopped, so stopping cannot
    // touch the containers being walked.
    RunnerList runners;
    runners.swap(m_runners);
    m_index.clear();
    for (auto& runner : runners) {
        const std::shared_ptr<TextObj>& text = runner->GetText();
        if (text && text->GetRunner() == runner)
            text->StopEffects();
        else
            runner->Stop();
    }
}

// Each of these functions acts on the one manager created at first use.
std::shared_ptr<TextObj> CreateTextObj() { return TextMan::Instance().CreateTextObj(); }

std::shared_ptr<TextObj> CreateTextObjWithEffect(const std::string& effect) {
    return TextMan::Instance().CreateTextObjWithEffect(effect);
}

std::shared_ptr<TextEffectSystemRunner> RunTextEffect(const std::shared_ptr<TextObj>& text, const std::string& effect) {
    return TextMan::Instance().RunEffect(text, effect);
}

bool LoadTextEffects(const std::string& fileName) { return TextMan::Instance().LoadEffects(fileName); }

void ClearTextEffects() { TextMan::Instance().Clear(); }

void UpdateTextEffects(unsigned ms) { TextMan::Instance().Update(ms); }

}  // namespace GameLogicView
