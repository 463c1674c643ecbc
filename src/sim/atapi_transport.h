// The ATA side of a simulated ATAPI drive: the task-file registers, the
// reset and its signature, the PACKET protocol with its packet, data-in,
// data-out and status phases, BSY and DRQ over simulated time. What a
// packet means is left to the PacketCommandSet behind it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/ata_device.h"
#include "sim/atapi_timing.h"
#include "sim/fault.h"
#include "sim/packet_command_set.h"

namespace romburn::sim {

class AtapiTransport final : public AtaDevice {
public:
    // The fault's transport knobs (packet DRQ, restart signature, INQUIRY
    // blocks, asking past the end) shape the phases.
    AtapiTransport(PacketCommandSet& commands, const AtapiTiming& timing, const FaultBehaviour& fault);

    std::uint8_t read_register(std::uint16_t offset) override;
    void write_register(std::uint16_t offset, std::uint8_t value) override;
    void command(std::uint8_t code) override;
    std::uint16_t read_data() override;
    void write_data(std::uint16_t word) override;
    void write_control(std::uint8_t value) override;
    void advance_to(std::uint64_t now_ns) override;

    std::uint8_t status() const { return status_; }
    std::uint16_t byte_count() const { return byte_count_; }
    std::uint16_t byte_count_limit() const { return byte_count_limit_; }
    std::uint8_t features() const { return features_; }
    std::uint8_t device_control() const { return control_; }
    // Words the host wrote to Data while no DRQ asked for them, or beyond
    // the data a drive that over-asks can use.
    std::uint32_t ignored_data_writes() const { return ignored_data_writes_; }
    std::uint32_t ignored_data_reads() const { return ignored_data_reads_; }

private:
    // What the Data register is for just now; BSY and the idle states all
    // leave it unused.
    enum class Phase { Idle, AwaitPacket, DataIn, DataOut };
    enum class Event {
        None,
        ResetDone,
        PacketDrq,
        Execute,
        NextDataIn,
        PostStatus,
        NextDataOut,
        DataOutDone,
        RestartBegin,
        RestartDone
    };

    void schedule(Event event, std::uint64_t delay_ns);
    void go_busy();
    void run(Event event);
    void begin_reset();
    void post_signature();
    void abort_command();
    void execute_packet();
    void offer_data_in_block();
    void offer_data_out_block();
    void end_data_in_block();
    void end_data_out_block();
    void post_status(const Completion& completion);
    std::uint16_t limited(std::uint32_t remaining, std::uint16_t drive_max) const;

    PacketCommandSet& commands_;
    AtapiTiming timing_;
    FaultBehaviour fault_;

    // While an event runs, the time it fell due: follow-up delays count from
    // when it happened, not from the access that found it due.
    std::optional<std::uint64_t> event_ns_;
    Event event_ = Event::None;
    std::uint64_t due_ns_ = 0;
    Phase phase_ = Phase::Idle;

    std::uint8_t status_ = 0;
    std::uint8_t error_ = kErrorDiagnosticPassed;
    std::uint8_t features_ = 0;
    std::uint8_t reason_ = kSignatureSectorCount;
    std::uint8_t sector_number_ = kSignatureSectorNumber;
    std::uint16_t byte_count_ = ata::kSignature;
    std::uint8_t drive_head_ = 0;
    std::uint8_t control_ = 0;
    std::uint16_t byte_count_limit_ = 0;

    Packet packet_{};
    std::size_t packet_words_ = 0;
    PacketReply reply_;
    std::size_t data_offset_ = 0;
    std::uint32_t block_left_ = 0;
    // Largest data-in block and BSY between blocks for the current reply.
    std::uint16_t data_in_block_max_ = 0;
    bool data_in_busy_between_blocks_ = false;
    std::vector<std::uint8_t> received_;
    bool past_end_ = false;
    Completion after_data_;

    std::uint32_t ignored_data_writes_ = 0;
    std::uint32_t ignored_data_reads_ = 0;
};

}  // namespace romburn::sim
