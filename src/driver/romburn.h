// One run of the flash ROM updater: the whole run state under its own names
// and the procedures of an update as member functions without arguments.
// Every run-state variable starts at zero, and the procedures rely on that.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/ata.h"
#include "driver/command_selection.h"
#include "flash/firmware_verdict.h"
#include "image/layout.h"
#include "platform/platform.h"
#include "platform/run_observer.h"

namespace romburn {

inline constexpr std::size_t kBufferBytes = 65536;
using Buffer = std::array<std::uint8_t, kBufferBytes>;

// A cursor over 16-bit words in one 64 KB buffer. Only its 16-bit offset
// moves, so it wraps to the start of the same buffer after the last word and
// never leaves it. Word layout: the byte at the lower address is the low byte.
struct WordCursor {
    Buffer* buffer = nullptr;
    std::uint16_t offset = 0;

    void point_at(Buffer& target, std::uint16_t byte_offset = 0) {
        buffer = &target;
        offset = byte_offset;
    }
    std::uint8_t byte_at(std::uint16_t delta) const { return (*buffer)[static_cast<std::uint16_t>(offset + delta)]; }
    std::uint16_t load() const { return static_cast<std::uint16_t>(byte_at(0) | (byte_at(1) << 8)); }
    void store(std::uint16_t word) {
        (*buffer)[offset] = static_cast<std::uint8_t>(word & 0xFF);
        (*buffer)[static_cast<std::uint16_t>(offset + 1)] = static_cast<std::uint8_t>(word >> 8);
    }
    // Deliberate 16-bit wrap-around: the cursor stays inside its buffer.
    void advance(std::uint16_t bytes = 2) { offset = static_cast<std::uint16_t>(offset + bytes); }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileStream = std::unique_ptr<std::FILE, FileCloser>;

// Thrown by end_run; Romburn::run turns it into the exit status.
struct RunEnd {
    std::uint8_t status;
};

// Bounded wait for a drive that never asks for the packet or never ends a
// data-in phase: ends the run after this many ticks of the seconds clock.
inline constexpr std::uint32_t kDrqWaitLimitSeconds = 10;

// Exit statuses.
inline constexpr std::uint8_t kExitWriteComplete = 0x40;
inline constexpr std::uint8_t kExitWriteError41 = 0x41;
inline constexpr std::uint8_t kExitWriteError51 = 0x51;
inline constexpr std::uint8_t kExitNotCompleted = 0xFF;
inline constexpr std::uint8_t kExitNoSignature = 0xEE;

// Idle passes of the short delay.
inline constexpr std::int16_t kShortDelayPasses = 0x6FB;

// Bytes of the standard INQUIRY data up to the product revision level's end.
inline constexpr std::size_t kInquiryIdentityBytes = 36;

// What probing the selected position found: the reset with its signature
// check, then, for an ATAPI device, INQUIRY.
struct PositionProbe {
    enum class Answer {
        Ended,        // a wait of the reset ended the run (a key, the clock)
        NoSignature,  // no ATAPI signature after the reset
        Atapi,        // the ATAPI signature
    };
    Answer answer = Answer::Ended;
    // NoSignature: Status read once the device was selected again.
    std::uint8_t status = 0;
    // Atapi: whether INQUIRY ended with its data, and that data's first
    // bytes as the drive sent them (vendor, product, revision).
    bool inquiry_answered = false;
    std::array<std::uint8_t, kInquiryIdentityBytes> inquiry{};
};

// What the image steps read from an image that passed them: the layout,
// the fields the flash-write packet carries, and that packet's words.
struct ImageRead {
    image::Layout layout = image::Layout::Standard;
    std::uint16_t drive_name = 0;
    std::uint16_t rom_size = 0;
    std::uint32_t sum_amount = 0;
    std::uint16_t sum_data = 0;
    std::uint16_t rom_version12 = 0;
    std::uint16_t rom_version34 = 0;
    std::array<std::uint16_t, 6> packet{};
};

namespace test {
class RomburnTestView;
}

class Romburn {
public:
    // The machine through `platform`; where the run stands goes to `observer`
    // (the back end's notes, most often the same object as the platform).
    Romburn(Platform& platform, RunObserver& observer) : platform_(platform), observer_(observer) {}

    // The whole run: command line, then the update. Returns the exit status.
    int run(int argc, const char* const* argv);
    // The command line alone (setInputPara); returns the exit status when it
    // ended the run (the usage screen, " Error", a refused word).
    std::optional<int> command_line(int argc, const char* const* argv);
    // The update from the reset to the completion check; returns the exit
    // status.
    int update();

    // What the run that ended with `status` showed of the drive's firmware:
    // the packet, the blocks the drive took, its sense data and the
    // revision after the restart, for the verdict on its firmware.
    RunOutcome outcome(int status) const;

    // ---- what the medium, the tools and the back ends use besides run,
    // command_line, update and outcome: what the command line selected, one
    // probe of the selected position, and the image read as the update
    // reads it, with no drive. Each is called after command_line.
    Selection selection() const;
    // power_off_chk; then inquiry for an ATAPI device, or for none a
    // selection of the device and one read of Status. No run ends here.
    // probe() is probe_start(), probe_delay() and probe_finish() in a row.
    PositionProbe probe();
    // probe() in three parts, so that one one-second delay can cover the
    // resets of devices on different channels (separate buses): the select,
    // the byte count zeroed and DEVICE RESET, as power_off_chk begins, and
    // the seconds reading its delay starts from; the delay, until the
    // reading differs from that one; then the rest of probe(), from the
    // select before the signature read on. Work that touches no IDE channel
    // may come between probe_start() and probe_delay(): the delay counts
    // from the reset, so such work shortens what is left of it. With the
    // delay of the device started last before the first probe_finish(), and
    // nothing else on a device's channel between its probe_start() and its
    // probe_finish(), each device gets romburn's own reset, access for
    // access, and a whole delay between its reset command and its signature
    // read.
    void probe_start();
    void probe_delay();
    PositionProbe probe_finish();
    // One packet command with a data-in phase on the selected device, after
    // probe() found a drive: the bytes received, or nullopt when the drive
    // ended the command with ERR or without DRQ, or a wait ended it.
    std::optional<std::vector<std::uint8_t>> packet_data_in(const std::array<std::uint16_t, 6>& words);
    // image_steps, the file closed on a failed check: what they read, or
    // nullopt with the updater's messages on the platform's console.
    std::optional<ImageRead> read_image();

    // The usage screen (display_option), for the back ends' --help.
    void display_option();

private:
    // The tests' one view of the steps and the state (tests/support/romburn_test_view.h).
    friend class test::RomburnTestView;

    // Ends the run with `status` (throws RunEnd).
    [[noreturn]] void end_run(std::uint8_t status);
    // The six packet words of the flash-write command, word 0 first, from the
    // image's fields as they stand in the run state (romburn-info shows them).
    std::array<std::uint16_t, 6> flash_write_words() const;

    // ---- the steps of an update under their own names; the tests drive
    // them one at a time through the test view.

    // ---- driver: command line
    void setInputPara(std::int16_t argc, const char* const* argv);

    // ---- device: select, interrupt mask, waits, delays, reset
    // Inline, as every pass of a busy wait selects the device again.
    void drive_sel() {
        // The device letter S addresses the slave; anything else the master.
        platform_._outp(drvsel_reg, m_s_drv == 'S' ? ata::kSelectSlave : ata::kSelectMaster);
    }
    void intOutINH();
    void busy_st_chk();
    void DRQ_asrt_chk();
    void err_st_chk();
    void loop_timer();
    void loop_timer1();
    // Until the seconds reading differs from `reading`: loop_timer1's wait.
    void wait_past(std::uint32_t reading);
    void power_off_chk();
    // power_off_chk's two halves around its one-second delay: the select,
    // the byte count zeroed and the reset command; then the select, the
    // signature check and the busy wait.
    void reset_start();
    void reset_finish();
    void wait_resetEnd();

    // ---- packet: issue, data-in, INQUIRY, REQUEST SENSE
    void issue_packet(const std::array<std::uint16_t, 6>& words);
    void data_phase();
    void data_recive();
    void inquiry();
    void display_datI();
    void req_sense();
    void display_data();

    // ---- image: file, identification fields, byte sum, buffers
    void file_open1();
    void seek_fil_p();
    void get_drv_name();
    void get_type_size();
    void get_version();
    void cal_sum_data();
    void read_bin_data();
    void file_close1();
    // The image steps of a run in their order, from opening the file to
    // closing it: drive code, ROM size, byte sum, version, load. A failed
    // check ends the run (RunEnd) with the file still open; the result says
    // whether the version field was read whole (a short read does not end
    // the run itself; the load that follows does, the file being too short).
    bool image_steps();

    // ---- flash: flash-write command, data-out, completion
    void write_flash_cdb();
    void data_write();
    void data_send();
    void result_disp();

    // ---- run state (every value zero at the start)
    // Ports of the selected channel's registers, set from the option word.
    std::uint16_t command_reg = 0;    // Command (base + 7, written)
    std::uint16_t status_reg = 0;     // Status (base + 7, read)
    std::uint16_t drvsel_reg = 0;     // Drive/Head (base + 6)
    std::uint16_t byteCtH_reg = 0;    // Byte Count High (base + 5)
    std::uint16_t byteCtL_reg = 0;    // Byte Count Low (base + 4)
    std::uint16_t intReason_reg = 0;  // Interrupt Reason (base + 2)
    std::uint16_t future_reg = 0;     // Features when written, Error when read (base + 1)
    std::uint16_t data_reg = 0;       // Data (base + 0), also the channel's base port
    std::uint16_t drvcnt_reg = 0;     // Device Control (0x3F6 or 0x376)

    std::array<char, 13> inputName{};     // the image file name, the first word, at most 12 characters
    std::array<char, 5> drv_parameter{};  // the option word, upper-cased, at most 4 characters
    char m_s_drv = 0;                     // the option's third character: 'S' selects the slave
    char drv_kind = 0;                    // 'N' for the N image layout, otherwise ' ' (or 0 with no option)

    // What the reset's signature check read, and the revision INQUIRY showed
    // (for the notes on standard error only).
    std::uint8_t reset_byte_count_high = 0;  // Byte Count High after the reset
    std::uint8_t reset_byte_count_low = 0;   // Byte Count Low after the reset
    std::array<char, 5> drive_revision{};    // INQUIRY bytes 32 to 35 up to the first zero

    std::uint8_t result = 0;  // the last register byte read; at the end, the exit status of the completion row
    std::uint8_t stop = 0;    // 1 once a key poll found a key waiting

    FileStream p_bin_fil;             // the open image file
    std::uint32_t address = 0;        // file offset for the next seek
    std::uint16_t bk_f1 = 0;          // items the last fread returned
    std::uint16_t bk_f2 = 0;          // 1 when the last fseek failed
    std::uint16_t drive_name = 0;     // the image's drive code word, packet word 1
    std::uint16_t rom_size = 0;       // the ROM size word, high byte only, packet word 2
    std::uint32_t sum_amount = 0;     // bytes the byte sum covers: rom_size times 4
    std::uint16_t sum_data = 0;       // the 16-bit byte sum, packet word 3
    std::uint16_t rom_version12 = 0;  // version characters 1 and 2, packet word 4
    std::uint16_t rom_version34 = 0;  // version characters 3 and 4, packet word 5

    std::uint32_t i = 0;         // loop counter: bytes summed, or data requests answered in a pass
    WordCursor data_temp;        // next image word to send in data_send
    std::uint16_t b_count = 0;   // byte count of the block being moved
    std::uint16_t bi_count = 0;  // bytes moved so far in data_send; Byte Count High << 8 in data_recive
    WordCursor pointer;          // where data_recive stores the next word read from Data
    std::uint16_t len = 0;       // words stored by data_recive since the REQUEST SENSE began
    WordCursor point1;           // start of the reply in data1: revision or sense bytes are read from here
    std::uint16_t len_ = 0;      // sense words shown so far by display_data
    std::uint16_t line = 0;      // screen row of the sense dump's cursor positioning

    Buffer data1{};  // the image's first 64 KB; also the read area of the byte sum and the packets' replies
    Buffer data2{};  // the image's second 64 KB (128 KB images only)

    std::uint32_t probe_reading = 0;  // the seconds reading probe_start() took after its reset

    volatile std::int16_t tmconst = 0;     // the short delay's pass counter
    std::uint32_t short_delay_passes = 0;  // passes the short delay has made in this run (tests read it)

    // Seconds-clock watchdog for the waits that have no bound of their own.
    struct WaitLimit {
        bool started = false;
        std::uint32_t last = 0;
        std::uint32_t ticks = 0;
    };
    // The steps of a run that the observer hears of:
    // what their waits wait for, in words.
    enum class Step {
        Reset,
        Inquiry,
        ReadyForFlashWrite,
        FlashWrite,
        ImageBlock,
        LastBlock,
        Restart,
        NewRevision,
        RequestSense,
    };
    // Tells the observer that the run entered a step; for ImageBlock, the
    // block that goes out next.
    void enter(Step step);
    // Ends the run with status 0 when a key is waiting.
    void poll_key();
    // One note on what the final Status means for the drive's firmware;
    // `exit_status` is the one its completion row gives.
    void note_final_status(std::uint8_t status, std::uint8_t exit_status);
    // One note with the sense data that req_sense received, in words.
    void note_sense();
    // Ends the run with status 0 and a note once the clock has ticked
    // kDrqWaitLimitSeconds times since the limit started.
    void check_limit(WaitLimit& limit, const char* what);
    // A note on standard error; an empty text writes nothing.
    void note(const std::string& text);
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    Platform& platform_;
    RunObserver& observer_;
    std::string_view waiting_for_;   // what the current step's waits wait for, in words (static text)
    bool flash_write_sent_ = false;  // the flash-write packet's six words have gone out
    std::uint16_t blocks_sent_ = 0;  // image blocks whose data_send has begun
};

}  // namespace romburn
