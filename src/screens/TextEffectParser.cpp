/*
 * Turns a word stream into TextEffectSystem values. The first word at the start or after an End
 * names a system, and Keyword handles every word after it. Between Init and Begin, Alpha, Move,
 * Rotate, Color and Scale set the system's starting values; otherwise they append props to the
 * open step. WhenDone closes the step, and End closes it, hands the system to the callback and
 * waits for a new name. Bad entries are warned about one by one, while unknown words and an
 * unclosed system share one warning at the end.
 */
#include "screens/TextEffectParser.h"

#include <climits>

#include "utility/Diagnostics.h"

namespace GameLogicView {

namespace {

// -1 marks an axis a move leaves alone; a move that means -1 gets as close as it may.
float MoveValue(float v) { return v == -1.0f ? -0.9999f : v; }

}  // namespace

// The tokenizer is reset first so a failed load leaves no words from an earlier parse, and the
// callback is never called.
bool TextEffectParser::ParseFile(const std::string& fileName) {
    m_tokens = Utility::Tokenizer();
    if (!m_tokens.Load(fileName)) {
        Utility::ReportWarning(fileName + ": cannot be read; texts are shown without effects");
        return false;
    }
    Parse();
    return true;
}

// Gives no result: a text is parsed for whatever words LoadText yields.
void TextEffectParser::ParseText(const std::string& text, const std::string& name) {
    m_tokens = Utility::Tokenizer();
    m_tokens.LoadText(text, name);
    Parse();
}

// Every field is reset first, so one parser can be used more than once.
void TextEffectParser::Parse() {
    m_step.clear();
    m_system = TextEffectSystem();
    m_nameRead = false;
    m_init = false;
    m_unknown.clear();
    m_unknownCount = 0;
    while (m_tokens.HasMore()) {
        const std::string word = m_tokens.NextToken();
        // The naming word is taken as it stands, even if it is a keyword such as "Alpha", and Init
        // mode is cleared for the new system.
        if (!m_nameRead) {
            m_system.name = word;
            m_nameRead = true;
            m_init = false;
            continue;
        }
        Keyword(word);
    }
    // Words of no effect are skipped and a system without its "End" is
    // dropped: told in one line for the file.
    std::string told;
    // Unknown words "Fade", "x" and "y" give "\"Fade\" is no word of a text effect (and 2 more);
    // skipped".
    if (m_unknownCount > 0)
        told = "\"" + m_unknown + "\" is no word of a text effect" +
               (m_unknownCount > 1 ? " (and " + std::to_string(m_unknownCount - 1) + " more)" : "") + "; skipped";
    // m_nameRead still set means a name was read with no End after it, so that system's steps
    // never reach the callback.
    if (m_nameRead)
        told += (told.empty() ? "" : "; ") + std::string("text effect \"") + m_system.name +
                "\" has no End before the file ends; it is dropped";
    if (!told.empty()) Utility::ReportWarning(m_tokens.Name() + ": " + told);
    // State is reset after the warning, so the unfinished system is not kept.
    m_step.clear();
    m_system = TextEffectSystem();
    m_nameRead = false;
}

void TextEffectParser::Bad(const std::string& word) {
    Utility::ReportWarning(m_tokens.Name() + ": text effect \"" + m_system.name + "\": \"" + word +
                           "\" without its numbers is skipped");
}

// NextFloat is called before && tests ok, so every number is read even after a failure. Swapping
// the operands would short-circuit and leave numbers to be taken as keywords.
bool TextEffectParser::Floats(float* out, int count) {
    bool ok = true;
    for (int i = 0; i < count; ++i) ok = m_tokens.NextFloat(out[i]) && ok;
    return ok;
}

bool TextEffectParser::FloatsAndDuration(float* out, int count, int& ms) {
    const bool values = Floats(out, count);
    const bool time = Duration(ms);  // read even after a bad value, so the words stay in step
    return values && time;
}

// A failed read returns false and leaves ms unchanged.
bool TextEffectParser::Duration(int& ms) {
    long v = 0;
    if (!m_tokens.NextInt(v)) return false;
    // A negative time would never end; a huge one is as good as forever.
    if (v < 0) v = 0;
    if (v > INT_MAX) v = INT_MAX;
    ms = static_cast<int>(v);
    return true;
}

void TextEffectParser::CloseStep() {
    // An empty step is not stored, so a repeated WhenDone, or an End straight after one, adds no
    // empty step.
    if (m_step.empty()) return;
    m_system.steps.push_back(m_step);
    m_step.clear();
}

// Repeat n k copies the last -k closed steps n more times: with closed steps A B C, "Repeat 2 -2"
// gives A B C B C B C. The open step is not counted, and n of 0 or less, or k of 0, does nothing
// without a warning.
void TextEffectParser::Repeat(long n, long k) {
    const long closed = static_cast<long>(m_system.steps.size());
    if (n <= 0 || k == 0) return;
    if (k > 0 || -k > closed) {
        Utility::ReportWarning(m_tokens.Name() + ": text effect \"" + m_system.name +
                               "\": Repeat reaches outside the steps before it; skipped");
        return;
    }
    const size_t count = static_cast<size_t>(-k);
    // n is checked on its own before the multiply, which keeps the product small.
    if (static_cast<unsigned long>(n) > kMaxSteps || m_system.steps.size() + static_cast<size_t>(n) * count > kMaxSteps) {
        Utility::ReportWarning(m_tokens.Name() + ": text effect \"" + m_system.name +
                               "\": Repeat makes too many steps; skipped");
        return;
    }
    // The copies are copies of the step containers, so the repeated steps point at the same props
    // objects.
    const size_t first = m_system.steps.size() - count;
    for (long i = 0; i < n; ++i)
        for (size_t s = 0; s < count; ++s) m_system.steps.push_back(m_system.steps[first + s]);
}

void TextEffectParser::Keyword(const std::string& word) {
    if (word == "Init") {
        // Init and Begin only switch modes; Init stays on until Begin or End.
        m_init = true;
    } else if (word == "Begin") {
        m_init = false;
    } else if (word == "WhenDone") {
        CloseStep();
    } else if (word == "End") {
        CloseStep();
        // The callback gets the system even when it has no steps, and it is skipped when empty.
        if (m_done) m_done(m_system);
        m_system = TextEffectSystem();
        m_nameRead = false;
        m_init = false;
    } else if (word == "Alpha") {
        float a = 0.0f;
        int t = 0;
        // In Init mode the number takes no duration ("Alpha 0.5"); as a step it needs one ("Alpha
        // 0.5 300").
        if (m_init) {
            if (Floats(&a, 1))
                m_system.initialAlpha = a;
            else
                Bad(word);
        } else if (FloatsAndDuration(&a, 1, t)) {
            m_step.push_back(std::make_shared<AlphaTextEffectProps>(a, t));
        } else {
            Bad(word);
        }
    } else if (word == "Move") {
        float v[2] = {0.0f, 0.0f};
        int t = 0;
        if (m_init) {
            if (Floats(v, 2))
                m_system.initialOffset = Geometry::Vector2(v[0], v[1]);
            else
                Bad(word);
        } else if (FloatsAndDuration(v, 2, t)) {
            // MoveValue keeps a written -1 from being read as the marker that leaves an axis
            // alone.
            m_step.push_back(std::make_shared<MoveTextEffectProps>(MoveValue(v[0]), MoveValue(v[1]), t));
        } else {
            Bad(word);
        }
    } else if (word == "MoveX" || word == "MoveY") {
        float v = 0.0f;
        int t = 0;
        if (FloatsAndDuration(&v, 1, t)) {
            const float keep = MoveTextEffectProps::kKeep;
            if (word == "MoveX")
                m_step.push_back(std::make_shared<MoveTextEffectProps>(MoveValue(v), keep, t));
            else
                m_step.push_back(std::make_shared<MoveTextEffectProps>(keep, MoveValue(v), t));
        } else {
            Bad(word);
        }
    } else if (word == "Rotate") {
        float r = 0.0f;
        int t = 0;
        if (m_init) {
            if (Floats(&r, 1))
                m_system.initialRotation = r;
            else
                Bad(word);
        } else if (FloatsAndDuration(&r, 1, t)) {
            m_step.push_back(std::make_shared<RotateTextEffectProps>(r, t));
        } else {
            Bad(word);
        }
    } else if (word == "Color") {
        float c[3] = {0.0f, 0.0f, 0.0f};
        int t = 0;
        if (m_init) {
            if (Floats(c, 3))
                m_system.initialColor = TextEffectSystem::Rgb{c[0], c[1], c[2]};
            else
                Bad(word);
        } else if (FloatsAndDuration(c, 3, t)) {
            m_step.push_back(std::make_shared<ColorTextEffectProps>(c[0], c[1], c[2], t));
        } else {
            Bad(word);
        }
    } else if (word == "Scale") {
        float v[2] = {0.0f, 0.0f};
        int t = 0;
        if (m_init) {
            if (Floats(v, 2))
                m_system.initialScale = TextEffectSystem::Pair{v[0], v[1]};
            else
                Bad(word);
        } else if (FloatsAndDuration(v, 2, t)) {
            m_step.push_back(std::make_shared<ScaleTextEffectProps>(v[0], v[1], t));
        } else {
            Bad(word);
        }
    } else if (word == "Wait") {
        // Wait also ignores Init and always adds a step.
        int t = 0;
        if (Duration(t))
            m_step.push_back(std::make_shared<ITextEffectProps>(ITextEffectProps::kWait, t));
        else
            Bad(word);
    } else if (word == "Repeat") {
        long n = 0, k = 0;
        // Both numbers are read before either is checked, so a bad first number still uses up the
        // second word.
        const bool okN = m_tokens.NextInt(n);
        const bool okK = m_tokens.NextInt(k);
        if (okN && okK)
            Repeat(n, k);
        else
            Bad(word);
    } else {
        // Any other word is skipped on its own.
        if (m_unknownCount++ == 0) m_unknown = word.size() > 40 ? word.substr(0, 40) + "..." : word;
    }
}

}  // namespace GameLogicView
