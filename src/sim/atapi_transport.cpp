#include "sim/atapi_transport.h"

#include <algorithm>

namespace romburn::sim {
namespace {

constexpr std::uint16_t kWordBytes = 2;
// A byte count limit of 0 is taken as the largest even count.
constexpr std::uint16_t kLargestEvenCount = 0xFFFE;

std::uint8_t low_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
std::uint8_t high_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

}  // namespace

// The command set must outlive this object and is not called here, as its owner may still be under
// construction. Timing and fault settings are copied.
AtapiTransport::AtapiTransport(PacketCommandSet& commands, const AtapiTiming& timing, const FaultBehaviour& fault)
    : commands_(commands), timing_(timing), fault_(fault) {}

// Schedules nothing itself. A caller that adds no event leaves the drive busy until a reset.
void AtapiTransport::go_busy() {
    // BSY: the drive owns the task file and the Data register is unused.
    phase_ = Phase::Idle;
    status_ = ata::kStatusBusy;
}

void AtapiTransport::schedule(Event event, std::uint64_t delay_ns) {
    event_ = event;
    // Say DataOutDone fell due at 2,000,000 ns but was found at 2,300,000. With the default delay
    // the restart is then due at 12,000,000, not 12,300,000.
    due_ns_ = event_ns_.value_or(clock_ns()) + delay_ns;
    post_event(due_ns_);
}

void AtapiTransport::advance_to(std::uint64_t now_ns) {
    // An event may schedule the next one; run every one that has come due.
    while (event_ != Event::None && due_ns_ <= now_ns) {
        const Event due = event_;
        // Cleared before the event runs, because run may schedule a follow-up in the same slot;
        // clearing it afterwards would lose that follow-up.
        event_ = Event::None;
        event_ns_ = due_ns_;
        run(due);
        event_ns_.reset();
    }
    // Still pending: the machine is told again (it forgets when it steps).
    if (event_ != Event::None) post_event(due_ns_);
}

void AtapiTransport::run(Event event) {
    switch (event) {
    case Event::None:
        break;
    case Event::ResetDone:
        // The restart_signature setting is not consulted here; it governs only the restart after
        // programming.
        post_signature();
        commands_.firmware_started();
        break;
    case Event::PacketDrq:
        if (fault_.packet_drq) {
            phase_ = Phase::AwaitPacket;
            packet_words_ = 0;
            reason_ = kReasonPacket;
            status_ = ata::kStatusReadySeekDrq;
        } else {
            // Never asks for the packet: ready, but no DRQ.
            phase_ = Phase::Idle;
            // No event follows, so the drive stays like this until the host issues another command
            // or a reset.
            status_ = ata::kStatusReadySeek;
        }
        break;
    case Event::Execute:
        execute_packet();
        break;
    case Event::NextDataIn:
        offer_data_in_block();
        break;
    case Event::PostStatus:
        post_status(after_data_);
        break;
    case Event::NextDataOut:
        offer_data_out_block();
        break;
    case Event::DataOutDone:
        // The command set sees the whole image in one call, after the last block, and its answer
        // becomes the status phase.
        post_status(commands_.data_out_complete(received_));
        break;
    case Event::RestartBegin:
        go_busy();
        // With the count at 0 the signature cannot be read from it during the restart;
        // post_signature puts it back at RestartDone.
        byte_count_ = 0;
        reason_ = 0;
        sector_number_ = 0;
        error_ = 0;
        schedule(Event::RestartDone, timing_.restart_ns);
        break;
    case Event::RestartDone:
        phase_ = Phase::Idle;
        // Runs with or without a signature, so the identification is reloaded from the flash in
        // both cases.
        commands_.firmware_started();
        if (fault_.restart_signature) {
            post_signature();
        } else {
            status_ = ata::kStatusNoBits;
            error_ = kErrorDiagnosticPassed;
        }
        break;
    }
}

// Reads change no state. The Features offset returns Error, so a written feature value cannot be
// read back here.
std::uint8_t AtapiTransport::read_register(std::uint16_t offset) {
    switch (offset) {
    case ata::kOffsetFeaturesError:
        return error_;
    case ata::kOffsetInterruptReason:
        return reason_;
    case ata::kOffsetSectorNumber:
        return sector_number_;
    case ata::kOffsetByteCountLow:
        return low_byte(byte_count_);
    case ata::kOffsetByteCountHigh:
        return high_byte(byte_count_);
    case ata::kOffsetDriveHead:
        return drive_head_;
    case ata::kOffsetStatusCommand:
        return status_;
    default:
        return 0;
    }
}

void AtapiTransport::write_register(std::uint16_t offset, std::uint8_t value) {
    // Handled ahead of the BSY test, so this register takes writes even while the drive is busy.
    if (offset == ata::kOffsetDriveHead) {
        drive_head_ = value;
        return;
    }
    // While BSY is set the drive owns the task file; host writes are lost.
    if ((status_ & ata::kStatusBsy) != 0) return;
    switch (offset) {
    case ata::kOffsetFeaturesError:
        features_ = value;
        break;
    case ata::kOffsetInterruptReason:
        reason_ = value;
        break;
    case ata::kOffsetSectorNumber:
        sector_number_ = value;
        break;
    case ata::kOffsetByteCountLow:
        // Each half keeps the other, so the order of the two writes does not matter: 0x00 low and
        // 0x08 high give 0x0800.
        byte_count_ = static_cast<std::uint16_t>((byte_count_ & 0xFF00) | value);
        break;
    case ata::kOffsetByteCountHigh:
        byte_count_ = static_cast<std::uint16_t>((byte_count_ & 0x00FF) | (value << 8));
        break;
    default:
        break;
    }
}

// PACKET latches the byte count as the host's block limit right away, because the same register
// later reports the size of each block.
void AtapiTransport::command(std::uint8_t code) {
    // DEVICE RESET is taken in any state; every other command waits for BSY.
    if (code == ata::kCmdDeviceReset) {
        begin_reset();
        schedule(Event::ResetDone, timing_.reset_ns);
        return;
    }
    if ((status_ & ata::kStatusBsy) != 0) return;
    if (code != ata::kCmdPacket) {
        abort_command();
        return;
    }
    // A new command abandons any transfer the host left unfinished.
    byte_count_limit_ = byte_count_ == 0 ? kLargestEvenCount : byte_count_;
    go_busy();
    error_ = 0;
    past_end_ = false;
    block_left_ = 0;
    schedule(Event::PacketDrq, timing_.packet_drq_ns);
}

// Reached only with BSY clear. Going idle makes further Data accesses count as ignored, whatever
// is left in block_left_.
void AtapiTransport::abort_command() {
    phase_ = Phase::Idle;
    event_ = Event::None;
    status_ = ata::kStatusReadySeekErr;
    error_ = kErrorAbort;
}

// Leaves the drive busy with no event pending. The caller must schedule ResetDone: DEVICE RESET
// does so at once, SRST when its bit is cleared.
void AtapiTransport::begin_reset() {
    go_busy();
    event_ = Event::None;
    past_end_ = false;
    block_left_ = 0;
    commands_.reset();
}

void AtapiTransport::post_signature() {
    phase_ = Phase::Idle;
    // Not even DRDY is set, so a host has to wait for BSY to clear rather than for ready.
    status_ = ata::kStatusNoBits;
    error_ = kErrorDiagnosticPassed;
    byte_count_ = ata::kSignature;
    reason_ = kSignatureSectorCount;
    sector_number_ = kSignatureSectorNumber;
}

void AtapiTransport::write_control(std::uint8_t value) {
    const bool was_reset = (control_ & ata::kControlSrst) != 0;
    const bool is_reset = (value & ata::kControlSrst) != 0;
    control_ = value;
    // SRST holds the device in reset; the reset runs once the bit clears.
    if (is_reset && !was_reset) begin_reset();
    if (!is_reset && was_reset) schedule(Event::ResetDone, timing_.reset_ns);
}

void AtapiTransport::write_data(std::uint16_t word) {
    if (phase_ == Phase::AwaitPacket && (status_ & ata::kStatusDrq) != 0) {
        packet_[packet_words_ * 2] = low_byte(word);
        packet_[packet_words_ * 2 + 1] = high_byte(word);
        // Leaving AwaitPacket on the last word also keeps the index within the packet; PacketDrq
        // sets it back to 0 for the next one.
        if (++packet_words_ == kPacketWords) {
            go_busy();
            schedule(Event::Execute, timing_.command_ns);
        }
        return;
    }
    // Words for a block past the end are counted and dropped without lowering block_left_, so DRQ
    // stays set however much the host writes.
    if (phase_ != Phase::DataOut || block_left_ == 0 || past_end_) {
        ++ignored_data_writes_;
        return;
    }
    received_.push_back(low_byte(word));
    // In an odd final block the high byte is padding and is left out, so received_ ends at exactly
    // the announced size.
    if (block_left_ >= kWordBytes) received_.push_back(high_byte(word));
    block_left_ -= std::min<std::uint32_t>(block_left_, kWordBytes);
    // The state changes on the last word itself: the host reads Status next.
    if (block_left_ == 0) end_data_out_block();
}

std::uint16_t AtapiTransport::read_data() {
    if (phase_ != Phase::DataIn || block_left_ == 0) {
        ++ignored_data_reads_;
        return 0;
    }
    const auto& data = reply_.data;
    const std::uint8_t low = data_offset_ < data.size() ? data[data_offset_] : 0;
    // The odd last byte of a block travels with a pad byte of 0.
    const std::uint8_t high = block_left_ >= kWordBytes && data_offset_ + 1 < data.size() ? data[data_offset_ + 1] : 0;
    // The step is 1 for an odd last byte, which keeps the unsigned count from wrapping. A 35-byte
    // block takes 18 reads.
    data_offset_ += std::min<std::uint32_t>(block_left_, kWordBytes);
    block_left_ -= std::min<std::uint32_t>(block_left_, kWordBytes);
    if (block_left_ == 0) end_data_in_block();
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Picks the next block size from what remains, the host's limit and the drive's own maximum, where
// 0 means none. With 36 bytes left and a host limit of 15, the blocks are 14, 14 and 8.
std::uint16_t AtapiTransport::limited(std::uint32_t remaining, std::uint16_t drive_max) const {
    std::uint32_t block = std::min<std::uint32_t>(remaining, byte_count_limit_);
    if (drive_max != 0) block = std::min<std::uint32_t>(block, drive_max);
    // Only the last block of a transfer may have an odd length.
    if (block < remaining) block &= ~std::uint32_t{1};
    // A host limit of 1 would round down to 0 and stall the transfer, so the block is raised to
    // one word, or to the single byte left.
    return static_cast<std::uint16_t>(std::max<std::uint32_t>(block, std::min<std::uint32_t>(remaining, kWordBytes)));
}

void AtapiTransport::execute_packet() {
    reply_ = commands_.packet(packet_);
    switch (reply_.phase) {
    case PacketReply::Phase::Status:
        post_status(reply_.completion);
        break;
    case PacketReply::Phase::Hang:
        go_busy();
        break;
    case PacketReply::Phase::DataIn: {
        // The command set shapes its reply's data-in phase.
        data_in_block_max_ = reply_.data_in_block_bytes;
        data_in_busy_between_blocks_ = reply_.busy_between_blocks;
        after_data_ = reply_.completion;
        data_offset_ = 0;
        if (reply_.data.empty()) {
            post_status(after_data_);
        } else {
            offer_data_in_block();
        }
        break;
    }
    case PacketReply::Phase::DataOut:
        received_.clear();
        received_.reserve(reply_.data_out_bytes);
        offer_data_out_block();
        break;
    }
}

void AtapiTransport::offer_data_in_block() {
    const std::uint16_t block =
        limited(static_cast<std::uint32_t>(reply_.data.size() - data_offset_), data_in_block_max_);
    phase_ = Phase::DataIn;
    // The host reads the block size from byte_count_, while block_left_ counts down as words are
    // read.
    byte_count_ = block;
    block_left_ = block;
    reason_ = kReasonDataIn;
    status_ = ata::kStatusReadySeekDrq;
}

void AtapiTransport::end_data_in_block() {
    if (data_offset_ < reply_.data.size()) {
        if (data_in_busy_between_blocks_) {
            go_busy();
            schedule(Event::NextDataIn, timing_.data_in_gap_ns);
        } else {
            // Without the BSY setting the next block is on offer as soon as the last word is read.
            offer_data_in_block();
        }
        return;
    }
    go_busy();
    schedule(Event::PostStatus, timing_.status_ns);
}

// Nothing remains only when end_data_out_block asks again after a full image, under ask_past_end.
// That extra block never completes, so DataOutDone never runs and the flash keeps its old
// contents.
void AtapiTransport::offer_data_out_block() {
    const std::uint32_t remaining = reply_.data_out_bytes - static_cast<std::uint32_t>(received_.size());
    phase_ = Phase::DataOut;
    if (remaining == 0) {
        // Asking past the end: one more block that the drive waits for.
        past_end_ = true;
        byte_count_ = reply_.data_out_block_bytes;
        block_left_ = reply_.data_out_block_bytes;
    } else {
        const std::uint16_t block = limited(remaining, reply_.data_out_block_bytes);
        byte_count_ = block;
        block_left_ = block;
    }
    reason_ = kReasonDataOut;
    status_ = ata::kStatusReadySeekDrq;
}

void AtapiTransport::end_data_out_block() {
    go_busy();
    if (received_.size() < reply_.data_out_bytes || fault_.ask_past_end) {
        schedule(Event::NextDataOut, timing_.data_out_block_ns);
    } else {
        schedule(Event::DataOutDone, timing_.flash_check_ns);
    }
}

// Ends a command, failed or successful. A restart counts from the moment the status is posted,
// leaving the host time to read it.
void AtapiTransport::post_status(const Completion& completion) {
    phase_ = Phase::Idle;
    block_left_ = 0;
    status_ = completion.status;
    error_ = completion.error;
    reason_ = kReasonStatus;
    if (completion.restart) schedule(Event::RestartBegin, timing_.restart_delay_ns);
}

}  // namespace romburn::sim
