/*
 * Packet frames one datagram in a fixed buffer: a header (magic bytes, reliable flag, id, previous
 * reliable id, ack, sender id, event count), then serialized events. A sender adds events and
 * calls WriteHeader last, because adding events changes eventCount and reliable. A receiver calls
 * ReadHeader, then ResetCursor or IsMovePacket, then reads events until one comes back null.
 * m_cursor is the current write or read position and used counts the meaningful bytes.
 */
#include "networking/Packet.h"

#include <cstring>

#include "events/ByteStream.h"
#include "events/Event.h"
#include "networking/EventRegistry.h"

namespace Networking {

namespace {
constexpr uint8_t kMagic[5] = {'M', 'i', 'r', 'a', 'v'};

// 16-bit fields are little-endian, so 0x1234 is stored as 0x34 then 0x12.
void PutShort(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetShort(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

Packet::Packet(uint8_t sender) : senderId(sender) {
    std::memset(buffer, 0, sizeof(buffer));
    // The registry must exist before AddEvent or Read looks up indexes and prototypes.
    EventRegistry::CreateInstance();
}

// The writer is bounded by kMaxSize - used. On overflow, neither used, the cursor nor the count
// advances. Any reliable event makes the whole packet reliable.
bool Packet::AddEvent(bool withIndex, const EventSystem::IEvent& event) {
    if (eventCount >= kMaxEvents) return false;
    EventSystem::ByteWriter writer(buffer + m_cursor, kMaxSize - used);
    if (withIndex) writer.WriteByte(EventRegistry::Instance()->GetIndex(event.GetTypeHash()));
    event.Serialize(writer);
    if (writer.HasOverflowed()) return false;
    used = static_cast<uint16_t>(used + writer.GetSize());
    m_cursor = static_cast<uint16_t>(m_cursor + writer.GetSize());
    ++eventCount;
    if (event.IsReliable()) reliable = 1;
    return true;
}

bool Packet::AddIndexedEvent(const std::shared_ptr<EventSystem::IEvent>& event) {
    return event && AddEvent(true, *event);
}

bool Packet::AddBareEvent(const std::shared_ptr<EventSystem::IEvent>& event) {
    return event && AddEvent(false, *event);
}

// A move packet starts its body with this single marker byte, and its moves follow without
// per-event indexes.
void Packet::WriteMoveIndex() {
    buffer[m_cursor] = EventRegistry::MoveIndex();
    ++m_cursor;
    ++used;
}

void Packet::WriteHeader() {
    std::memcpy(buffer, kMagic, sizeof(kMagic));
    buffer[5] = reliable;
    PutShort(buffer + 6, id);
    PutShort(buffer + 8, previousReliableId);
    PutShort(buffer + 10, ack);
    buffer[12] = senderId;
    buffer[13] = eventCount;
}

bool Packet::ReadHeader(const uint8_t* data, uint32_t size) {
    if (size > kMaxSize) size = kMaxSize;  // the trailing byte carries nothing
    // Zeroing first means a short datagram leaves zeros behind its bytes.
    std::memset(buffer, 0, sizeof(buffer));
    // Nothing received may come without a buffer at all.
    if (size > 0) std::memcpy(buffer, data, size);
    received = static_cast<uint16_t>(size);
    used = static_cast<uint16_t>(size);
    // When this check fails, the bytes and used are still kept, but the header fields are left
    // unchanged.
    if (size < kHeaderSize || std::memcmp(buffer, kMagic, sizeof(kMagic)) != 0) return false;
    reliable = buffer[5];
    id = GetShort(buffer + 6);
    previousReliableId = GetShort(buffer + 8);
    ack = GetShort(buffer + 10);
    senderId = buffer[12];
    eventCount = buffer[13];
    return true;
}

void Packet::ResetCursor() {
    m_cursor = kHeaderSize;
    m_readFailed = false;
}

// On a match the cursor moves past the marker, ready for ReadBareMove.
bool Packet::IsMovePacket() {
    if (used <= kHeaderSize || buffer[kHeaderSize] != EventRegistry::MoveIndex()) return false;
    m_cursor = kHeaderSize + 1;
    return true;
}

std::shared_ptr<EventSystem::IEvent> Packet::Read(bool withIndex) {
    // A failure latches, so every later read returns null until ResetCursor.
    if (m_readFailed || m_cursor >= used) {
        m_readFailed = true;
        return nullptr;
    }
    EventSystem::ByteReader reader(buffer + m_cursor, static_cast<uint32_t>(used - m_cursor));
    const uint8_t index = withIndex ? reader.ReadByte() : EventRegistry::MoveIndex();
    EventSystem::IEvent* prototype = EventRegistry::Instance()->GetPrototype(index);
    // An index with no prototype counts as a failed read.
    std::shared_ptr<EventSystem::IEvent> event = prototype ? prototype->Deserialize(reader) : nullptr;
    if (!event || reader.HasFailed()) {
        m_readFailed = true;
        return nullptr;
    }
    // The cursor advances only on success, by exactly the bytes the reader consumed.
    m_cursor = static_cast<uint16_t>(m_cursor + reader.GetBytesRead());
    return event;
}

std::shared_ptr<EventSystem::IEvent> Packet::ReadEvent() { return Read(true); }

std::shared_ptr<EventSystem::IEvent> Packet::ReadBareMove() { return Read(false); }

}  // namespace Networking
