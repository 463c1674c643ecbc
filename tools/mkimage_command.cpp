// romburn-mkimage's command line: options before or after OUT, as
// "--size BYTES" or "--size=BYTES", and "--" ends them. Every value is read
// whole and strictly; a refusal is one line on standard error and exit
// status 2, and then no file is written.
#include "mkimage_command.h"

#include <array>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <getopt.h>

#include "replace_file.h"
#include "cli/program_info.h"
#include "driver/ascii_case.h"
#include "image/sample_mark.h"

namespace romburn::tools {
namespace {

using image::ImageFields;
using image::Layout;

constexpr int kExitRefused = 2;
constexpr int kExitWriteFailed = 1;

// Sizes up to the largest range the byte sum can cover (ROM size 0xFF00
// counts 261,120 bytes) with room to spare; short files make truncated
// images for tests.
constexpr std::uint64_t kMinSize = 1;
constexpr std::uint64_t kMaxSize = 262144;

constexpr const char* kUsage =
    "usage: romburn-mkimage OUT [--size BYTES] [--layout std|N] [--drive XY]\n"
    "                       [--rom-size WORD] [--revision ABCD] [--seed N]\n"
    "       romburn-mkimage --help | -h | --version\n";

constexpr const char* kHelpText =
    "\n"
    "Writes a sample flash ROM image OUT: a repeatable pseudo-random body with\n"
    "the identification fields written at their offsets for the layout.\n"
    "\n"
    "  --size BYTES      file size, 1 to 262144 (default 65536)\n"
    "  --layout std|N    standard layout (fields at 0xFFC6-0xFFCD, the default)\n"
    "                    or N layout (fields at 0xDFEE-0xDFF5); any case\n"
    "  --drive XY        the two drive-code bytes (default QX)\n"
    "  --rom-size WORD   the ROM size word, 0 to 0xFFFF (default: BYTES / 4,\n"
    "                    high byte only, so 0x4000 for 64 KB, 0x8000 for 128 KB)\n"
    "  --revision ABCD   the four firmware-version bytes (default 2.00)\n"
    "  --seed N          the body's seed, 0 to 4294967295 (default 1)\n"
    "\n"
    "Options go before or after OUT, as --size BYTES or --size=BYTES, and --\n"
    "ends them (then OUT may start with '-'). Option names are written whole.\n"
    "Numbers are decimal or 0x-prefixed hexadecimal, whole and unsigned.\n"
    "A refused value is named on standard error with exit status 2, and no\n"
    "file is written. OUT is replaced only by a whole image: a write that fails\n"
    "(a full disk, a file size limit) or an OUT that is not a regular file gives\n"
    "exit status 1 with the reason, and OUT is left as it was.\n";

// Prints the usage and the help, with the sample mark's own bytes and offset.
void print_help() {
    std::fputs(kUsage, stdout);
    std::fputs(kHelpText, stdout);
    std::printf(
        "\n"
        "Every image carries the sample mark: the %zu bytes of the ASCII text\n"
        "  %.*s\n"
        "at offset %zu (a shorter file carries the mark's first bytes). romburn on\n"
        "real ports, the boot medium and romburn-bootimage refuse a marked image;\n"
        "romburn-sim takes it; romburn-info says \"sample image\". No option leaves\n"
        "the mark out: real firmware comes only from the drive's maker.\n",
        image::kSampleMark.size(), static_cast<int>(image::kSampleMark.size()), image::kSampleMark.data(),
        image::kSampleMarkOffset);
}

// One line on standard error, then the refusal's exit status.
MkimageCommand refuse(const std::string& message) {
    std::fprintf(stderr, "romburn-mkimage: %s\n", message.c_str());
    return {std::nullopt, kExitRefused};
}

// A whole unsigned number, decimal or 0x-prefixed hexadecimal, from `min` to
// `max`: no sign, blank, exponent, suffix or anything after the digits.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t min, std::uint64_t max) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool hex_letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(base == 16 && hex_letter)) return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

// The bytes of a field given as text: exactly N bytes, in file order (a
// character outside ASCII counts as the bytes of its encoding).
template <std::size_t N>
bool field_bytes(std::string_view text, std::array<std::uint8_t, N>& field) {
    if (text.size() != N) return false;
    for (std::size_t k = 0; k < N; ++k) field[k] = static_cast<std::uint8_t>(text[k]);
    return true;
}

// The long options; each value is the option's code.
enum OptionCode : int { kSize = 256, kLayout, kDrive, kRomSize, kRevision, kSeed, kHelp, kVersion };

constexpr option kOptions[] = {
    {"size", required_argument, nullptr, kSize},
    {"layout", required_argument, nullptr, kLayout},
    {"drive", required_argument, nullptr, kDrive},
    {"rom-size", required_argument, nullptr, kRomSize},
    {"revision", required_argument, nullptr, kRevision},
    {"seed", required_argument, nullptr, kSeed},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// "--size" for kSize, and so on.
std::string option_name(int code) {
    for (const option& o : kOptions) {
        if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
    }
    return std::string("-") + static_cast<char>(code);
}

}  // namespace

MkimageCommand read_mkimage_command(int argc, char** argv) {
    if (const auto request = program_request(argc, argv)) {
        if (*request == ProgramRequest::Help) {
            print_help();
        } else {
            std::fputs(version_line("romburn-mkimage").c_str(), stdout);
        }
        return {std::nullopt, 0};
    }
    std::size_t size = 65536;
    Layout layout = Layout::Standard;
    ImageFields fields;
    std::optional<std::uint16_t> rom_size_word;
    std::uint32_t seed = 1;
    std::set<int> given;

    // Options before or after OUT, "--opt VALUE" or "--opt=VALUE", and "--"
    // ends them. Only whole option names count: an abbreviation that
    // getopt_long would take is refused as unknown, so a typo never picks
    // another option.
    ::opterr = 0;
    int index = -1;
    for (int option; (option = ::getopt_long(argc, argv, ":h", kOptions, &index)) != -1; index = -1) {
        // The option's word as typed, without "=VALUE"; a value given as the
        // next word is the last word taken.
        const bool separate_value = ::optarg != nullptr && ::optind >= 2 && ::optarg == argv[::optind - 1];
        const std::string typed = argv[::optind - (separate_value ? 2 : 1)];
        const std::string word = typed.substr(0, typed.find('='));
        if (option == '?') {
            // optopt holds a short option's character, 0 for a long name that
            // matches none, or the code of a long option given a value it
            // takes none of: then the word is named as typed, with its value
            // when the name is whole ("--help=x"), without when abbreviated.
            std::string unknown = word;
            if (::optopt > 0 && ::optopt < 256) {
                unknown = std::string("-") + static_cast<char>(::optopt);
            } else if (::optopt != 0 && word == option_name(::optopt)) {
                unknown = typed;
            }
            return refuse(unknown + ": unknown option; see romburn-mkimage --help");
        }
        if (option == ':') {
            // An abbreviation is unknown whether or not a value follows it.
            if (word != option_name(::optopt)) return refuse(word + ": unknown option; see romburn-mkimage --help");
            return refuse(option_name(::optopt) + " needs a value");
        }
        if (index >= 0 && word != std::string("--") + kOptions[index].name) {
            return refuse(word + ": unknown option; see romburn-mkimage --help");
        }
        if (option == 'h' || option == kHelp) {
            print_help();
            return {std::nullopt, 0};
        }
        if (option == kVersion) {
            return refuse("--version: unknown option here; the firmware version of the image is --revision ABCD");
        }
        if (!given.insert(option).second) return refuse(option_name(option) + " is given twice");
        const std::string value = ::optarg;
        std::string named = option_name(option);
        named.append(" '").append(value).append("': ");

        if (option == kSize) {
            const auto bytes = whole_number(value, kMinSize, kMaxSize);
            if (!bytes) return refuse(named + "not a whole number of bytes from 1 to 262144");
            size = static_cast<std::size_t>(*bytes);
        } else if (option == kLayout) {
            const std::string lower = ascii_lower(value);
            if (lower == "n") {
                layout = Layout::N;
            } else if (lower == "std") {
                layout = Layout::Standard;
            } else {
                return refuse(named + "use std or N");
            }
        } else if (option == kDrive) {
            if (!field_bytes(value, fields.drive_code)) return refuse(named + "the drive code is exactly 2 bytes");
        } else if (option == kRomSize) {
            const auto number = whole_number(value, 0, 0xFFFF);
            if (!number) return refuse(named + "not a whole number from 0 to 0xFFFF");
            rom_size_word = static_cast<std::uint16_t>(*number);
        } else if (option == kRevision) {
            if (!field_bytes(value, fields.version)) return refuse(named + "the revision is exactly 4 bytes");
        } else {  // kSeed
            const auto number = whole_number(value, 0, 0xFFFFFFFFu);
            if (!number) return refuse(named + "not a whole number from 0 to 4294967295");
            seed = static_cast<std::uint32_t>(*number);
        }
    }
    if (::optind >= argc) return refuse("no output file named; see romburn-mkimage --help");
    if (argc - ::optind > 1) {
        return refuse(std::string(argv[::optind + 1]) + ": one output file only; see romburn-mkimage --help");
    }
    const std::string out = argv[::optind];
    if (out.empty()) return refuse("the output file name is empty");

    // The ROM size word counts units of 4 bytes; by default only its high
    // byte is set, as the updater reads only that byte.
    const auto word = rom_size_word.value_or(static_cast<std::uint16_t>((size / 4) & 0xFF00));
    fields.rom_size = {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
    return {SampleRequest{out, size, layout, fields, seed}, 0};
}

int write_image_file(const std::string& out, std::span<const std::uint8_t> bytes) {
    // Beyond a file size limit a write then fails with EFBIG, which is
    // reported and cleaned up, instead of SIGXFSZ ending the process with
    // the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const auto failure = replace_file(out, bytes)) {
        std::fprintf(stderr, "romburn-mkimage: %s\n", failure->c_str());
        return kExitWriteFailed;
    }
    return 0;
}

}  // namespace romburn::tools
