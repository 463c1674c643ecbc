// The host side of the register protocol for tests of the simulated PC: port
// accesses on the channel where a device sits, the reset, the PACKET
// command with its packet, a data-in phase and a data-out phase, each as a
// driver would do it, with bounded polls so a stuck model fails the test.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "device/ata.h"
#include "sim/sim_platform.h"

namespace romburn::test {

inline constexpr std::size_t kPollLimit = 200'000;

// One data-in phase as seen from the host.
struct DataIn {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> block_counts;
    std::vector<std::uint8_t> status_after_block;
};

class Host {
public:
    explicit Host(sim::SimPlatform& platform, sim::Position at = sim::Position::SecondaryMaster)
        : platform_(platform), ports_(sim::channel_of(at)), slave_(sim::is_slave(at)) {}

    std::uint8_t read(std::uint16_t offset) { return platform_._inp(ports_.port(offset)); }
    void write(std::uint16_t offset, std::uint8_t value) { platform_._outp(ports_.port(offset), value); }
    std::uint16_t read_word() { return platform_._inpw(ports_.base); }
    void write_word(std::uint16_t word) { platform_._outpw(ports_.base, word); }
    void control(std::uint8_t value) { platform_._outp(ports_.control, value); }

    void select() { write(ata::kOffsetDriveHead, slave_ ? ata::kSelectSlave : ata::kSelectMaster); }
    std::uint8_t status() { return read(ata::kOffsetStatusCommand); }
    std::uint8_t error() { return read(ata::kOffsetFeaturesError); }
    std::uint8_t reason() { return read(ata::kOffsetInterruptReason); }
    std::uint16_t byte_count() {
        const std::uint8_t high = read(ata::kOffsetByteCountHigh);
        return static_cast<std::uint16_t>((high << 8) | read(ata::kOffsetByteCountLow));
    }

    // Status once BSY has cleared (BSY still set after the poll limit: returns that).
    std::uint8_t wait_not_busy() {
        std::uint8_t value = status();
        for (std::size_t k = 0; k < kPollLimit && (value & ata::kStatusBsy) != 0; ++k) value = status();
        return value;
    }
    std::uint8_t wait_drq() {
        std::uint8_t value = status();
        for (std::size_t k = 0; k < kPollLimit && (value & ata::kStatusDrq) == 0; ++k) value = status();
        return value;
    }

    // Byte count cleared, then DEVICE RESET; the signature read after `ns`.
    std::uint16_t reset_and_read_signature(std::uint64_t ns = 2'000'000) {
        select();
        write(ata::kOffsetByteCountHigh, 0x00);
        write(ata::kOffsetByteCountLow, 0x00);
        write(ata::kOffsetStatusCommand, ata::kCmdDeviceReset);
        platform_.advance(ns);
        return byte_count();
    }

    void packet_command(std::uint8_t limit_low = ata::kByteCountLimitLow,
                        std::uint8_t limit_high = ata::kByteCountLimitHigh) {
        write(ata::kOffsetFeaturesError, ata::kFeaturesPio);
        write(ata::kOffsetByteCountLow, limit_low);
        write(ata::kOffsetByteCountHigh, limit_high);
        write(ata::kOffsetStatusCommand, ata::kCmdPacket);
    }

    // PACKET, DRQ, then the twelve bytes as six words, earlier byte low.
    // Returns the Status that ended the DRQ wait.
    std::uint8_t issue(const sim::Packet& cdb, std::uint8_t limit_low = ata::kByteCountLimitLow,
                       std::uint8_t limit_high = ata::kByteCountLimitHigh) {
        select();
        packet_command(limit_low, limit_high);
        const std::uint8_t drq_status = wait_drq();
        for (std::size_t k = 0; k < sim::kPacketBytes; k += 2) {
            write_word(static_cast<std::uint16_t>(cdb[k] | (cdb[k + 1] << 8)));
        }
        return drq_status;
    }

    // Every block the drive offers with I/O set and CoD clear, waiting
    // through BSY between blocks; ends at the status phase.
    DataIn data_in() {
        DataIn in;
        for (std::size_t round = 0; round < kPollLimit; ++round) {
            const std::uint8_t value = wait_not_busy();
            if ((value & ata::kStatusDrq) == 0) break;
            if (reason() != sim::kReasonDataIn) break;
            const std::uint16_t count = byte_count();
            in.block_counts.push_back(count);
            for (std::uint32_t k = 0; k < count; k += 2) {
                const std::uint16_t word = read_word();
                in.bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
                if (k + 1 < count) in.bytes.push_back(static_cast<std::uint8_t>(word >> 8));
            }
            // The Status read right after a block's last word.
            in.status_after_block.push_back(status());
        }
        return in;
    }

    // Answers data-out requests (I/O and CoD clear) with `image`, block by
    // block; returns the number of blocks sent. Checks after each block's
    // last word that DRQ dropped at once. Sends at most `max_blocks`.
    std::size_t data_out(std::span<const std::uint8_t> image, std::size_t max_blocks,
                         bool* drq_dropped_every_block = nullptr) {
        std::size_t offset = 0;
        std::size_t blocks = 0;
        bool dropped = true;
        while (blocks < max_blocks) {
            const std::uint8_t value = wait_not_busy();
            if ((value & ata::kStatusDrq) == 0 || reason() != sim::kReasonDataOut) break;
            const std::uint16_t count = byte_count();
            for (std::uint32_t k = 0; k < count; k += 2) {
                const std::uint8_t low = offset < image.size() ? image[offset] : 0;
                const std::uint8_t high = offset + 1 < image.size() ? image[offset + 1] : 0;
                write_word(static_cast<std::uint16_t>(low | (high << 8)));
                offset += 2;
            }
            dropped = dropped && (status() & ata::kStatusDrq) == 0;
            ++blocks;
        }
        if (drq_dropped_every_block != nullptr) *drq_dropped_every_block = dropped;
        return blocks;
    }

private:
    sim::SimPlatform& platform_;
    ata::Channel ports_;
    bool slave_;
};

inline sim::Packet inquiry_packet(std::uint8_t allocation = 0xFF) {
    return sim::Packet{ata::kOpInquiry, 0, 0, 0, allocation, 0, 0, 0, 0x10, 0, 0, 0};
}
inline sim::Packet request_sense_packet(std::uint8_t allocation = 0xFF) {
    return sim::Packet{ata::kOpRequestSense, 0, 0, 0, allocation, 0, 0, 0, 0x10, 0, 0, 0};
}

}  // namespace romburn::test
