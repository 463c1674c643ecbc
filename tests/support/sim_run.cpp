/*
 * Builds the setup for a simulated drive and reads back from the platform's trace what the host
 * sent it. The readers keep no state between calls: each walks the trace from its start for one
 * channel. A write of the PACKET command marks where a packet begins, and the Data writes that
 * follow are split by count into the packet and its data.
 */
#include "support/sim_run.h"

namespace romburn::test {
namespace {

bool is_packet_command(const trace::Event& access, const ata::Channel& channel) {
    return access.kind == trace::Kind::Out8 && access.port == channel.port(ata::kOffsetStatusCommand) &&
           access.value == ata::kCmdPacket;
}

bool is_data_write(const trace::Event& access, const ata::Channel& channel) {
    return access.kind == trace::Kind::Out16 && access.port == channel.port(ata::kOffsetData);
}

void append_word(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
}

}  // namespace

image::ImageFields fields_for(std::size_t bytes, const std::string& version) {
    image::ImageFields fields;
    fields.drive_code = {'Q', 'X'};
    // The second byte is 0x80 for a 128K image and 0x40 for any other size.
    fields.rom_size = {0x00, bytes == image::kImage128K ? std::uint8_t{0x80} : std::uint8_t{0x40}};
    // Copies up to the shorter of the two lengths: a longer version is cut, and after a shorter
    // one the remaining bytes keep their initial value.
    for (std::size_t k = 0; k < fields.version.size() && k < version.size(); ++k) {
        fields.version[k] = static_cast<std::uint8_t>(version[k]);
    }
    return fields;
}

sim::SimSetup drive_setup(std::vector<std::uint8_t> rom, image::Layout layout, sim::Fault fault, sim::Position at) {
    sim::SimSetup setup;
    setup.drive_at = at;
    setup.drive.rom = std::move(rom);
    setup.drive.layout = layout;
    setup.drive.fault = fault;
    setup.drive.timing.restart_ns = kQuickRestartNs;
    return setup;
}

std::vector<trace::Event> ports_of(const sim::SimPlatform& platform) { return port_accesses(platform.trace()); }

std::vector<sim::Packet> packets_sent(const sim::SimPlatform& platform, const ata::Channel& channel) {
    std::vector<sim::Packet> packets;
    std::vector<std::uint8_t> bytes;
    bool collecting = false;
    for (const auto& access : ports_of(platform)) {
        if (is_packet_command(access, channel)) {
            collecting = true;
            // A new PACKET command drops a packet that was still incomplete, so its words cannot
            // run into the next one.
            bytes.clear();
        } else if (collecting && is_data_write(access, channel)) {
            append_word(bytes, access.value);
            // The packet is complete at its sixth word. Collecting stops there, so the Data writes
            // of a data-out phase are not taken for another packet.
            if (bytes.size() == sim::kPacketBytes) {
                sim::Packet packet{};
                std::copy(bytes.begin(), bytes.end(), packet.begin());
                packets.push_back(packet);
                collecting = false;
            }
        }
    }
    return packets;
}

std::vector<std::uint8_t> opcodes_sent(const sim::SimPlatform& platform, const ata::Channel& channel) {
    std::vector<std::uint8_t> opcodes;
    for (const auto& packet : packets_sent(platform, channel)) opcodes.push_back(packet[0]);
    return opcodes;
}

std::vector<std::uint8_t> image_sent(const sim::SimPlatform& platform, const ata::Channel& channel) {
    std::vector<std::uint8_t> image;
    // Packet words still to come after the latest PACKET command. Image bytes are taken only once
    // this has reached zero.
    std::size_t packet_words = 0;
    bool flash_packet = false;
    bool after_flash_packet = false;
    for (const auto& access : ports_of(platform)) {
        if (is_packet_command(access, channel)) {
            packet_words = sim::kPacketWords;
            flash_packet = false;
            after_flash_packet = false;
        } else if (is_data_write(access, channel)) {
            // The operation code is the low byte of the first packet word, so this test has to run
            // before the count drops below kPacketWords. Later words with the same low byte do not
            // match.
            if (packet_words == sim::kPacketWords && (access.value & 0xFF) == ata::kOpFlashWrite) flash_packet = true;
            if (packet_words > 0) {
                // The sixth word takes the count from 1 to 0 and still belongs to the packet; the
                // seventh Data write is the first to reach the image. Several flash-write packets
                // in one trace have their data joined in order.
                if (--packet_words == 0 && flash_packet) after_flash_packet = true;
            } else if (after_flash_packet) {
                append_word(image, access.value);
            }
        }
    }
    return image;
}

std::vector<std::uint8_t> control_writes(const sim::SimPlatform& platform, const ata::Channel& channel) {
    std::vector<std::uint8_t> values;
    for (const auto& access : platform.trace()) {
        if (access.kind == trace::Kind::Out8 && access.port == channel.control) {
            values.push_back(static_cast<std::uint8_t>(access.value));
        }
    }
    return values;
}

}  // namespace romburn::test
