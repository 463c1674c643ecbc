// A hostile drive: every register read, 8 or 16 bits, and every reading of
// the seconds clock comes from the input. Once the input is used up the
// drive shows 0 in every register, the clock ticks at every reading and a
// key is pressed, as a person would who sees the drive hang. Whatever the
// drive shows, the run ends with a status of the table, touches only the
// selected channel, ends within its bound, ends promptly once the input
// is used up, and no reply of the drive reaches data2.
//
// Input: one byte choosing the option word and the image size (bits 0-2:
// none, /PM, /PS, /SS, /SM, /PMN, /SSN, /SN; bit 3: a 128 KB image), then the
// readings in the order the program asks for them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/romburn.h"
#include "fuzz_support.h"
#include "image/layout.h"
#include "image_builder.h"
#include "support/romburn_test_view.h"

namespace romburn::fuzz {
namespace {

// Steps the program may take after the input ran out: the key ends it at
// the next poll, and every loop between polls is bounded.
constexpr std::size_t kStepsAfterInput = 200'000;
// Steps per byte of input at most: a data-out block is 2048 word writes,
// which follow at least three reads (Status, Interrupt Reason twice).
constexpr std::size_t kStepsPerByte = 2048;

class FuzzedDrive final : public Platform {
public:
    explicit FuzzedDrive(std::span<const std::uint8_t> readings) : in_(readings) {}

    std::uint8_t _inp(std::uint16_t) override { return reading(); }
    void _outp(std::uint16_t, std::uint8_t) override { count(); }
    std::uint16_t _inpw(std::uint16_t) override {
        const std::uint8_t low = reading();
        return static_cast<std::uint16_t>(low | (reading() << 8));
    }
    void _outpw(std::uint16_t, std::uint16_t) override { count(); }
    bool _kbhit() override {
        count();
        return in_.empty();
    }
    std::uint32_t time() override {
        count();
        // While the input lasts its low bit says whether the clock ticked.
        clock_ += in_.empty() ? 1 : (in_.byte() & 1);
        return clock_;
    }
    void write(std::string_view text) override { console += text; }
    void diagnostic(std::string_view text) override {
        require(!text.empty() && text.back() == '\n', "a diagnostic is whole lines");
    }

    std::string console;

private:
    std::uint8_t reading() {
        count();
        return in_.byte();
    }
    void count() {
        if (!in_.empty()) return;
        require(++after_input_ <= kStepsAfterInput, "the run ends promptly once the drive stops answering");
    }

    InputReader in_;
    std::uint32_t clock_ = 1000;
    std::size_t after_input_ = 0;
};

void run_one(std::span<const std::uint8_t> data) {
    InputReader in(data);
    const std::uint8_t choice = in.byte();
    constexpr const char* kOptions[] = {"", "/PM", "/PS", "/SS", "/SM", "/PMN", "/SSN", "/SN"};
    const std::string option = kOptions[choice & 7];
    const bool layout_n = option.find('N') != std::string::npos;
    const bool big = (choice & 8) != 0;

    image::ImageFields fields;
    fields.rom_size = {0x00, big ? std::uint8_t{0x80} : std::uint8_t{0x40}};
    const auto image = tools::build_image(big ? image::kImage128K : image::kImage64K,
                                          layout_n ? image::Layout::N : image::Layout::Standard, fields, 3);
    TempImage image_file(image);

    FuzzedDrive drive(in.rest());
    const ata::Channel& channel = option.find("/P") != std::string::npos ? ata::kPrimary : ata::kSecondary;
    ChannelGuard guard(drive, channel, (data.size() + 1) * kStepsPerByte + kStepsAfterInput + 100'000);
    NoRunObserver unwatched;
    Romburn program(guard, unwatched);
    std::vector<const char*> argv{"romburn", image_file.name()};
    if (!option.empty()) argv.push_back(option.c_str());
    const int status = program.run(static_cast<int>(argv.size()), argv.data());

    require(is_exit_status(status), "the exit status is one of the table");
    if (status == 0x40 || status == 0x41 || status == 0x51 || status == 0xFF) {
        require(drive.console.find("Executing!\n") != std::string::npos,
                "a completion status comes only after the flash-write command went out");
    }
    if (status == 0x40)
        require(drive.console.find("Flash Rom Write complete!!\n") != std::string::npos,
                "64 comes with the completion line");
    // data2 holds the image's second half or nothing: no reply lands there.
    if (big) {
        const bool loaded = drive.console.find("Executing!\n") != std::string::npos;
        if (loaded) {
            require(std::equal(test::run_state(program).data2.begin(), test::run_state(program).data2.end(),
                               image.begin() + image::kImage64K),
                    "data2 holds exactly the image's second 64 KB");
        }
    } else {
        require(std::all_of(test::run_state(program).data2.begin(), test::run_state(program).data2.end(),
                            [](std::uint8_t b) { return b == 0; }),
                "no store reaches data2 for a 64 KB image");
    }
}

}  // namespace
}  // namespace romburn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    romburn::fuzz::run_one(std::span<const std::uint8_t>(data, size));
    return 0;
}
