// The run sequence, the command line and the usage screen.
#include "driver/romburn.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string_view>

#include "device/ata.h"
#include "driver/ascii_case.h"
#include "driver/drive_positions.h"
#include "driver/run_notes.h"

namespace romburn {
namespace {

// One less than inputName's 13 characters, leaving room for the terminating zero. It must stay in
// step with that array, because strcpy checks no length itself.
constexpr std::size_t kMaxNameChars = 12;
constexpr std::size_t kMaxOptionChars = 4;

}  // namespace

// Formats into a fixed buffer and cuts longer text: vsnprintf returns the length the whole text
// needs, so a 300-character result goes out as its first 255 characters. An empty result or a
// negative (failed) length writes nothing.
void Romburn::print(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length > 0) {
        platform_.write(
            std::string_view(text, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1)));
    }
}

void Romburn::note(const std::string& text) {
    if (!text.empty()) platform_.diagnostic(text);
}

// The exception unwinds from however deep a step is nested; command_line and update turn it into a
// return value, probe_finish into what it found.
void Romburn::end_run(std::uint8_t status) { throw RunEnd{status}; }

int Romburn::run(int argc, const char* const* argv) {
    if (const auto ended = command_line(argc, argv)) return *ended;
    return update();
}

std::optional<int> Romburn::command_line(int argc, const char* const* argv) {
    // setInputPara counts the words in 16 signed bits. A count beyond that
    // is still "more than one word after the name", so it is held at the
    // largest count rather than cut, which could wrap into 3 (the option
    // read), below 2 (" Error") or negative.
    const auto word_count = static_cast<std::int16_t>(std::min<int>(argc, std::numeric_limits<std::int16_t>::max()));
    try {
        setInputPara(word_count, argv);
    } catch (const RunEnd& end) {
        return end.status;
    }
    return std::nullopt;
}

int Romburn::update() {
    try {
        print("Flash Rom write program Revision : '97 Apr.21\n");
        enter(Step::Reset);
        power_off_chk();
        print("Old ");
        enter(Step::Inquiry);
        inquiry();
        print("Calculating!\n");
        // Comes before write_flash_cdb, so an image that fails a check ends the run with no
        // flash-write command sent. It also supplies the version words for the note below.
        image_steps();
        print("Executing!\n");
        enter(Step::ReadyForFlashWrite);
        intOutINH();
        drive_sel();
        busy_st_chk();
        note(same_version_note(drive_revision, rom_version12, rom_version34));
        write_flash_cdb();
        busy_st_chk();
        data_write();
        enter(Step::LastBlock);
        busy_st_chk();
        result_disp();
    } catch (const RunEnd& end) {
        // A step that throws can leave the image file open, and this object may outlive the run.
        // With no file open, reset does nothing.
        p_bin_fil.reset();
        return end.status;
    }
    return result;
}

PositionProbe Romburn::probe() {
    probe_start();
    probe_delay();
    return probe_finish();
}

void Romburn::probe_start() {
    reset_start();
    probe_reading = platform_.time();
}

// loop_timer1's wait, from the reading taken at the reset.
void Romburn::probe_delay() { wait_past(probe_reading); }

// Tells the outcomes apart by which step threw RunEnd and with what status. After a missing
// signature the device is selected again so that the Status read is its own; a throw from inquiry
// leaves the answer Atapi with inquiry_answered false.
PositionProbe Romburn::probe_finish() {
    PositionProbe found;
    try {
        reset_finish();
    } catch (const RunEnd& end) {
        if (end.status != kExitNoSignature) return found;
        found.answer = PositionProbe::Answer::NoSignature;
        drive_sel();
        found.status = platform_._inp(status_reg);
        return found;
    }
    found.answer = PositionProbe::Answer::Atapi;
    try {
        inquiry();
    } catch (const RunEnd&) {
        return found;
    }
    found.inquiry_answered = true;
    // Copied out because data1 is shared with the image steps and other replies, which overwrite
    // it.
    std::copy_n(data1.begin(), found.inquiry.size(), found.inquiry.begin());
    return found;
}

// argc counts the program's own word: 2 is a name alone, 3 a name and an option. With 4 or more
// the option is not read, and the secondary channel stays selected.
void Romburn::setInputPara(std::int16_t argc, const char* const* argv) {
    if (argc < 2) {
        print(" Error\n ");
        end_run(0);
    }
    // A longer name is refused rather than cut: a cut name could open a
    // different image.
    if (std::strlen(argv[1]) > kMaxNameChars) {
        platform_.diagnostic("The image file name is longer than 12 characters; nothing was done.\n");
        note(long_name_note(argv[1]));
        end_run(0);
    }
    std::strcpy(inputName.data(), argv[1]);
    // Matches anywhere in the word, not just at its start. The length check comes first, so a
    // longer word holding it is refused without the usage screen.
    if (std::string_view(inputName.data()).find("/?") != std::string_view::npos) {
        display_option();
        end_run(0);
    }
    // Sets all the ports from one channel, so a second call replaces the whole set and the two
    // channels never mix.
    const auto assign = [this](const ata::Channel& channel) {
        status_reg = channel.port(ata::kOffsetStatusCommand);
        command_reg = channel.port(ata::kOffsetStatusCommand);
        drvsel_reg = channel.port(ata::kOffsetDriveHead);
        byteCtH_reg = channel.port(ata::kOffsetByteCountHigh);
        byteCtL_reg = channel.port(ata::kOffsetByteCountLow);
        intReason_reg = channel.port(ata::kOffsetInterruptReason);
        future_reg = channel.port(ata::kOffsetFeaturesError);
        data_reg = channel.port(ata::kOffsetData);
        drvcnt_reg = channel.control;
    };
    assign(ata::kSecondary);  // 0x170-0x177, 0x376
    if (argc != 3) return;
    if (std::strlen(argv[2]) > kMaxOptionChars) {
        platform_.diagnostic("The option is longer than 4 characters; nothing was done.\n");
        end_run(0);
    }
    std::strcpy(drv_parameter.data(), argv[2]);
    ascii_upper_in_place(drv_parameter.data());
    // "/ps", upper-cased first because drive_sel compares with a capital S, gives 'S' and so the
    // slave; "/PM" gives 'M' and the master. A two-character option gives the terminating zero,
    // also the master.
    m_s_drv = drv_parameter[2];
    const DrivePosition& position = kDrivePositions[position_of_option(drv_parameter.data())];
    if (position.primary) assign(ata::kPrimary);  // 0x1F0-0x1F7, 0x3F6
    // N counts at any place in the word: "/SSN" means the slave with the N layout, while "/SS"
    // leaves a space.
    drv_kind = std::strchr(drv_parameter.data(), 'N') != nullptr ? 'N' : ' ';
    note(option_note(argv[2], position.primary, position.slave, drv_kind == 'N'));
}

Selection Romburn::selection() const {
    Selection selected;
    selected.image = inputName.data();
    selected.option = drv_parameter.data();
    // The position the registers and the device letter drive.
    const bool primary = data_reg == ata::kPrimary.base;
    // The same test as drive_sel, so the position reported is the device that gets addressed.
    const bool slave = m_s_drv == 'S';
    for (std::size_t k = 0; k < kDrivePositions.size(); ++k) {
        if (kDrivePositions[k].primary == primary && kDrivePositions[k].slave == slave) selected.position = k;
    }
    selected.layout = drv_kind == 'N' ? image::Layout::N : image::Layout::Standard;
    return selected;
}

void Romburn::display_option() {
    print("\n");
    print("               ROMBURN program option\n");
    print("\n");
    print("    FORMAT  C:>ROMBURN  file_name.bin [option]\n");
    print("\n");
    print("      option : /PM    Primary   & Master drive\n");
    print("               /PS    Primary   & Slave drive\n");
    print("               /SS    Secondary & Slave drive\n");
    print("               /**N   +drive name(QX-728K:NEC IC)\n");
    print("             default  Secondary     master drive\n");
    print("      ROMBURN  /?   will show how to use ROMBURN.EXE .\n");
    print("\n");
    print("CAUTION;\n");
    print("        The file_name.bin must be in the same directory of ROMBURN.EXE .\n");
    print("\n");
    print("        If you use /PM or /PS options, you must not put ROMBURN.EXE &\n");
    print("        binary file at the same attribute port as Primary port which\n");
    print("        is usually system HDD. So that you shoud put ROMBURN.EXE &\n");
    print("        binary file drive (A:floppy drive or RAM Disk drive).\n");
    note(usage_note());
}

}  // namespace romburn
