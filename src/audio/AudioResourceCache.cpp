/*
 * Maps sound resource names to loaded buffers. GetBuffer looks in m_buffers first, then asks
 * GetResourceInfo, which reads the section of that name from the resources file and keeps the
 * result in m_definitions even when keys are missing. The file as a whole is checked once per
 * SetConfigFile call. When it is unreadable or has unread lines, the per-name "not defined"
 * warnings are held back. Failed loads are never cached, so they are tried again, but m_warned
 * limits each warning to one per name until ReleaseUnused clears it.
 */
#include "audio/AudioResourceCache.h"

#include "audio/AudioBuffer.h"
#include "audio/StreamingBuffer.h"
#include "ini/IniFile.h"
#include "utility/Console.h"
#include "utility/Diagnostics.h"

namespace Audio {

AudioResourceCache::~AudioResourceCache() {
    // The console variable points at m_configFile, so it is unregistered before the member goes,
    // and only if SetConfigFile registered it.
    if (m_registered) Utility::Console::Unregister(this);
    m_buffers.clear();
}

void AudioResourceCache::SetConfigFile(const std::string& fileName) {
    m_configFile = fileName;
    // The next GetResourceInfo that reads the file checks and reports on the new file again.
    m_fileChecked = false;
    if (!m_registered) {
        // Registered once. Later calls only change the string the variable already points to.
        Utility::Console::RegisterVariable<std::string>("audio_resrc_config", &m_configFile, this);
        m_registered = true;
    }
}

const ResourceInfo& AudioResourceCache::GetResourceInfo(const std::string& name) {
    auto found = m_definitions.find(name);
    if (found != m_definitions.end()) return found->second;
    ResourceInfo info;
    // The file is opened again for every name not yet in m_definitions.
    const Utility::IniFile file(m_configFile);
    if (!m_fileChecked) {
        m_fileChecked = true;
        const std::string unread = file.IsLoaded() ? file.DescribeUnreadLines() : std::string();
        // A damaged file makes GetBuffer stay quiet about names that are not defined, since the
        // whole file was already reported.
        m_fileDamaged = !file.IsLoaded() || !unread.empty();
        if (!file.IsLoaded())
            Utility::ReportWarning("audio: " + m_configFile + ": cannot be read; no sound is played");
        else if (!unread.empty())
            Utility::ReportWarning("audio: " + m_configFile + " " + unread +
                                   "; those lines are left out, and sounds the rest does not define are not played");
    }
    const Utility::Section section(name);
    file.GetTrimmedString(Utility::Key("filename"), section, info.fileName);
    std::string type;
    file.GetTrimmedString(Utility::Key("type"), section, type);
    // A missing or other type leaves kNone, and GetBuffer then creates no buffer for the name.
    if (type == "wav")
        info.type = ResourceInfo::kWav;
    else if (type == "ogg")
        info.type = ResourceInfo::kOgg;
    // std::map keeps node addresses, so the returned reference stays valid until ReleaseUnused
    // clears m_definitions.
    return m_definitions.emplace(name, info).first->second;
}

std::shared_ptr<IBuffer> AudioResourceCache::GetBuffer(const std::string& name) {
    auto found = m_buffers.find(name);
    if (found != m_buffers.end()) return found->second;
    const ResourceInfo& info = GetResourceInfo(name);
    std::shared_ptr<IBuffer> buffer;
    if (info.type == ResourceInfo::kWav)
        buffer = std::make_shared<Buffer>();
    else if (info.type == ResourceInfo::kOgg)
        buffer = std::make_shared<StreamingBuffer>();
    // A name with no known type and a failed Load both land here. Nothing is cached, so the next
    // request tries again.
    if (!buffer || !buffer->Load(info.fileName)) {
        // insert reports a new element only on this name's first failure, so each warning is given
        // once.
        if (m_warned.insert(name).second) {
            // No type or no file name counts as "not defined". Otherwise the buffer's own load
            // message is used, if it has one.
            if (!buffer || info.fileName.empty()) {
                if (!m_fileDamaged)
                    Utility::ReportWarning("audio: sound resource " + name + " is not defined in " + m_configFile);
            } else if (!buffer->GetLoadError().empty())
                Utility::ReportWarning("audio: " + buffer->GetLoadError());
        }
        return nullptr;
    }
    m_buffers.emplace(name, buffer);
    return buffer;
}

void AudioResourceCache::UnloadAll() {
    // The entries stay in m_buffers, and GetBuffer hands them back without loading them again.
    for (auto& entry : m_buffers) entry.second->Unload();
}

void AudioResourceCache::ReleaseUnused() {
    m_definitions.clear();
    m_warned.clear();
    for (auto it = m_buffers.begin(); it != m_buffers.end();) {
        // A buffer some emitter is still attached to keeps both its load and its entry.
        if (it->second->GetAttachCount() == 0) {
            it->second->Unload();
            it = m_buffers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Audio
