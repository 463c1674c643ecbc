/*
 * Plays the drive's side of a packet exchange from the platform's trace. Each port read first
 * replays the trace entries added since the previous read, then returns a value from the registers
 * they left behind. A PACKET command collects six words, and the opcode in them selects a reply to
 * read out, blocks to take in or an error. Writes take effect only at the next read, so packets,
 * received and blocks_received lag until one happens.
 */
#include "support/packet_drive.h"

namespace romburn::test {
namespace {

// 2048 words of two bytes make one 4096-byte block, so the default 16 blocks take in 65536 bytes.
constexpr std::uint32_t kBlockWords = 2048;

}  // namespace

PacketDrive::PacketDrive(ScriptedPlatform& platform, DriveScript script)
    : platform_(platform), script_(std::move(script)) {
    platform_.clock = {1000};
    platform_.clock_step = 1;
    // The hook captures this object's address, so the object must stay in place and outlive every
    // later read on the platform.
    platform_.on_read = [this](std::uint16_t port, std::uint16_t& value) { return answer(port, value); };
}

void PacketDrive::catch_up() {
    // seen_ starts at 0, so writes traced before construction are replayed too. The trace may only
    // grow: after a clear, new entries below seen_ would be skipped.
    for (; seen_ < platform_.trace.size(); ++seen_) on_write(platform_.trace[seen_]);
}

void PacketDrive::on_write(const PortAccess& access) {
    if (access.kind == PortAccess::Kind::Out8) {
        const auto value = static_cast<std::uint8_t>(access.value);
        if (access.port == kCountLow) count_low_ = value;
        if (access.port == kCountHigh) count_high_ = value;
        if (access.port != kStatus) return;
        if (value == 0x08) {  // DEVICE RESET: the signature, BSY clear
            phase_ = Phase::Idle;
            count_low_ = 0x14;
            count_high_ = 0xEB;
            status_ = 0x00;
            error_ = 0x01;
        } else if (value == 0xA0) {  // PACKET: DRQ for the packet, CoD set
            phase_ = Phase::Packet;
            status_ = 0x58;
            reason_ = 0x01;
            words_in_ = 0;
        }
        return;
    }
    if (access.kind != PortAccess::Kind::Out16 || access.port != kData) return;
    const auto word = static_cast<std::uint16_t>(access.value);
    if (phase_ == Phase::Packet) {
        // on_packet leaves the Packet phase on every path, so words_in_ cannot run past the six
        // words; the next PACKET sets it back to 0.
        words_[words_in_++] = word;
        if (words_in_ == words_.size()) on_packet();
    } else if (phase_ == Phase::DataOut) {
        received.push_back(static_cast<std::uint8_t>(word & 0xFF));
        received.push_back(static_cast<std::uint8_t>(word >> 8));
        if (++block_words_ == kBlockWords) {
            block_words_ = 0;
            if (++blocks_received >= script_.blocks_asked) {
                phase_ = Phase::Idle;
                status_ = script_.final_status;
                reason_ = 0x03;
                // Only these two final statuses make later INQUIRY replies carry revision_after;
                // with 0x51 they carry revision_before.
                rewritten_ = script_.final_status == 0x40 || script_.final_status == 0x00;
                count_low_ = 0x14;
                count_high_ = 0xEB;
            }
        }
    }
}

void PacketDrive::start_data_in(const std::vector<std::uint8_t>& bytes) {
    phase_ = Phase::DataIn;
    reply_ = bytes;
    reply_at_ = 0;
    status_ = 0x58;
    reason_ = 0x02;
    count_low_ = static_cast<std::uint8_t>(bytes.size() & 0xFF);
    count_high_ = static_cast<std::uint8_t>(bytes.size() >> 8);
}

void PacketDrive::on_packet() {
    packets.push_back(words_);
    error_ = 0x00;
    // The opcode is the packet's first byte, in the low half of its word: 0x00C7 selects 0xC7.
    switch (words_[0] & 0xFF) {
        case 0x12: {
            std::vector<std::uint8_t> inquiry(36, ' ');
            inquiry[0] = 0x05;
            inquiry[1] = 0x80;
            const std::string& revision = rewritten_ ? script_.revision_after : script_.revision_before;
            // Bytes 32 to 35 hold the revision: a shorter one keeps trailing spaces, a longer one
            // is cut to four characters.
            for (std::size_t k = 0; k < 4 && k < revision.size(); ++k) inquiry[32 + k] = static_cast<std::uint8_t>(revision[k]);
            start_data_in(inquiry);
            break;
        }
        case 0x03:
            start_data_in(script_.sense);
            break;
        case 0xC7:
            error_ = script_.error_after_packet;
            block_words_ = 0;
            if (script_.blocks_asked == 0) {
                phase_ = Phase::Idle;
                status_ = script_.final_status;
                reason_ = 0x03;
            } else {
                phase_ = Phase::DataOut;
                status_ = 0x58;
                reason_ = 0x00;
            }
            break;
        default:
            phase_ = Phase::Idle;
            status_ = 0x51;
            reason_ = 0x03;
            break;
    }
}

bool PacketDrive::answer(std::uint16_t port, std::uint16_t& value) {
    catch_up();
    switch (port) {
        case kStatus: value = status_; return true;
        case kError: value = error_; return true;
        case kReason: value = reason_; return true;
        case kCountLow: value = count_low_; return true;
        case kCountHigh: value = count_high_; return true;
        case kData:
            if (phase_ == Phase::DataIn && reply_at_ < reply_.size()) {
                value = reply_[reply_at_];
                // An odd last byte is paired with zero. The 36 bytes of INQUIRY take 18 reads, and
                // the last of them drops DRQ with 0x50.
                value = static_cast<std::uint16_t>(value | (reply_at_ + 1 < reply_.size() ? reply_[reply_at_ + 1] << 8 : 0));
                reply_at_ += 2;
                if (reply_at_ >= reply_.size()) {
                    phase_ = Phase::Idle;
                    status_ = 0x50;
                    reason_ = 0x03;
                }
            } else {
                value = 0;
            }
            return true;
        default:
            value = 0;
            return true;
    }
}

}  // namespace romburn::test
