// The command line: words from the input, and as many more as the input
// asks for, read by setInputPara and compared with the rules the program
// states for its command line: " Error" with no word, the usage screen for
// "/?" in the first word, a refusal with a note for a word too long for its
// field, the option read only when it is the one word after the name, and
// the register set of exactly one channel. No port is touched, and every
// field stays terminated inside its bounds.
//
// Input: a count of extra words (3 bytes, little-endian, up to 131,071),
// then the words, separated by zero bytes; the extra words ("x") follow them.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "device/ata.h"
#include "driver/romburn.h"
#include "fuzz_support.h"
#include "support/romburn_test_view.h"
#include "support/usage_screen.h"

namespace romburn::fuzz {
namespace {

// Three bytes can spell up to 16,777,215, so run_one cuts the count to this value: FF FF FF
// becomes 131,071.
constexpr std::uint32_t kMaxExtraWords = 0x1FFFF;

// Keeps console text and diagnostics apart, so that run_one can tell a refusal, which leaves only
// a note, from text shown on the screen. Any call to a port, the keyboard or the clock aborts.
class Console final : public Platform {
public:
    std::uint8_t _inp(std::uint16_t) override { return touched(); }
    void _outp(std::uint16_t, std::uint8_t) override { touched(); }
    std::uint16_t _inpw(std::uint16_t) override { return touched(); }
    void _outpw(std::uint16_t, std::uint16_t) override { touched(); }
    bool _kbhit() override { return touched() != 0; }
    std::uint32_t time() override { return touched(); }
    void write(std::string_view text) override { console += text; }
    void diagnostic(std::string_view text) override { diagnostics += text; }

    std::string console;
    std::string diagnostics;

private:
    // require(false) aborts the process, so the return is never reached; it only gives the
    // overrides above a value to pass on.
    static std::uint8_t touched() {
        require(false, "the command line touches no port, key or clock");
        return 0;
    }
};

// Changes only the bytes a to z, whatever the locale; bytes above 0x7F pass through, so the result
// can be compared byte for byte with the stored option.
std::string upper(std::string_view word) {
    std::string text(word);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Status and Command share one port offset, so both fields must hold the same number; drvcnt_reg
// is compared with the channel's separate control port.
bool is_channel(Romburn& program, const ata::Channel& channel) {
    const test::RomburnTestView p = test::run_state(program);
    return p.data_reg == channel.port(ata::kOffsetData) && p.future_reg == channel.port(ata::kOffsetFeaturesError) &&
           p.intReason_reg == channel.port(ata::kOffsetInterruptReason) &&
           p.byteCtL_reg == channel.port(ata::kOffsetByteCountLow) &&
           p.byteCtH_reg == channel.port(ata::kOffsetByteCountHigh) &&
           p.drvsel_reg == channel.port(ata::kOffsetDriveHead) &&
           p.status_reg == channel.port(ata::kOffsetStatusCommand) &&
           p.command_reg == channel.port(ata::kOffsetStatusCommand) && p.drvcnt_reg == channel.control;
}

// Zero in every register field is the state expected when the command line ends the run before a
// channel is chosen.
bool no_ports(Romburn& program) {
    const test::RomburnTestView p = test::run_state(program);
    return p.data_reg == 0 && p.future_reg == 0 && p.intReason_reg == 0 && p.byteCtL_reg == 0 && p.byteCtH_reg == 0 &&
           p.drvsel_reg == 0 && p.status_reg == 0 && p.command_reg == 0 && p.drvcnt_reg == 0;
}

// The search stops at N, so a field without a terminator is reported without reading past it.
template <std::size_t N>
bool terminated(const std::array<char, N>& field) {
    return std::memchr(field.data(), '\0', N) != nullptr;
}

void run_one(std::span<const std::uint8_t> data) {
    InputReader in(data);
    const std::uint32_t extra = std::min(in.little_endian(3), kMaxExtraWords);
    std::vector<std::string> words;
    const auto rest = in.rest();
    // No bytes left means no word at all, while n zero bytes split the rest into n + 1 words: a
    // single zero byte gives two empty words.
    if (!rest.empty()) {
        words.emplace_back();
        for (const std::uint8_t byte : rest) {
            if (byte == 0) {
                words.emplace_back();
            } else {
                words.back() += static_cast<char>(byte);
            }
        }
    }
    // argv points into the strings of words, so words must not change from here on.
    std::vector<const char*> argv{"romburn"};
    for (const auto& word : words) argv.push_back(word.c_str());
    argv.insert(argv.end(), extra, "x");
    // The closing null pointer is part of argv but not of argc, hence the minus one below.
    argv.push_back(nullptr);
    const std::size_t argc = argv.size() - 1;

    Console platform;
    NoRunObserver unwatched;
    Romburn program(platform, unwatched);
    const auto ended = program.command_line(static_cast<int>(argc), argv.data());

    // Comes before the checks below, which build string views from these fields and rely on
    // finding a terminator.
    require(terminated(test::run_state(program).inputName) && terminated(test::run_state(program).drv_parameter),
            "each field ends inside its bounds");
    if (argc < 2) {
        require(ended == 0 && platform.console == " Error\n " && no_ports(program), "no word: \" Error\" and status 0");
        return;
    }
    const std::string_view name = argv[1];
    // Twelve characters pass and thirteen are refused. The length is judged before "/?", so a long
    // word containing "/?" gets the note and not the usage screen.
    if (name.size() > 12) {
        require(ended == 0 && platform.console.empty() && !platform.diagnostics.empty() && no_ports(program),
                "a name too long is refused with a note");
        return;
    }
    require(std::string_view(test::run_state(program).inputName.data()) == name, "the name is kept as typed");
    if (name.find("/?") != std::string_view::npos) {
        require(ended == 0 && platform.console == test::usage_screen() && no_ports(program),
                "\"/?\" in the first word shows the usage screen");
        return;
    }
    // argc counts the program name, so 3 means a name and one option. With "A.BIN /PM x" argc is 4
    // and /PM is ignored. drv_kind stays 0 here, whereas an option without N sets it to a space.
    if (argc != 3) {
        require(!ended && is_channel(program, ata::kSecondary) && test::run_state(program).drv_parameter[0] == '\0' &&
                    test::run_state(program).m_s_drv == 0 && test::run_state(program).drv_kind == 0 &&
                    platform.console.empty(),
                "without exactly one word after the name: secondary master, standard layout");
        return;
    }
    const std::string_view option = argv[2];
    // Only a lone option is measured; the same long word followed by another one falls under the
    // case above.
    if (option.size() > 4) {
        require(ended == 0 && platform.console.empty() && !platform.diagnostics.empty(),
                "an option too long is refused with a note");
        return;
    }
    // From here the expected state is worked out from the upper-cased word: "/pmn" becomes "/PMN",
    // which means primary channel, device letter M, N layout and no note.
    const std::string parameter = upper(option);
    const bool primary = parameter.find("/P") != std::string::npos;
    const bool known = parameter == "/PM" || parameter == "/PS" || parameter == "/SM" || parameter == "/SS" ||
                       parameter == "/PMN" || parameter == "/PSN" || parameter == "/SMN" || parameter == "/SSN";
    // An unknown word such as "X/P" draws a note, yet the run goes on and its "/P" still selects
    // the primary channel.
    require(!ended && platform.console.empty(), "an option word is never refused");
    require(platform.diagnostics.empty() == known, "a note exactly for a word that names no drive position");
    require(std::string_view(test::run_state(program).drv_parameter.data()) == parameter,
            "the option is kept upper-cased");
    // Compared inside the stored field because the option may be shorter: for "/P" the third
    // character is the terminator. In "/SN" the N is both device letter and layout mark.
    require(test::run_state(program).m_s_drv == test::run_state(program).drv_parameter[2],
            "the device letter is the option's third character");
    require(test::run_state(program).drv_kind == (parameter.find('N') != std::string::npos ? 'N' : ' '),
            "N anywhere selects the N layout");
    require(is_channel(program, primary ? ata::kPrimary : ata::kSecondary),
            "\"/P\" anywhere selects the primary channel");
}

}  // namespace
}  // namespace romburn::fuzz

// Each input gets its own Console and Romburn, so no program state carries over between calls. A
// broken rule aborts in require, so a return means that all checks held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    romburn::fuzz::run_one(std::span<const std::uint8_t>(data, size));
    return 0;
}
