/*
 * Builds explanatory notes as strings and writes nothing itself; an empty result means there is
 * nothing to say, and Romburn::note drops it. The functions keep no state between calls. Those
 * that speak of a drive position turn the primary and slave flags into an entry of kDrivePositions
 * through position_of, and take its name from there. Words the user typed pass through quoted or
 * printable before they enter a sentence.
 */
#include "driver/run_notes.h"

#include <cstring>
#include <string_view>

#include "device/ata.h"
#include "driver/drive_positions.h"
#include "driver/note_text.h"
#include "driver/quoted_text.h"
#include "image/layout.h"

namespace romburn {
namespace {

// The limit setInputPara puts on the whole word, applied here to the part after the last slash.
constexpr std::size_t kMaxNameChars = 12;

const DrivePosition& position_of(bool primary, bool slave) {
    for (const DrivePosition& p : kDrivePositions) {
        if (p.primary == primary && p.slave == slave) return p;
    }
    // Reached when no entry has both flags, so that callers get a reference into the table in
    // every case.
    return kDrivePositions[2];
}

// The ports of the position's channel, for the note.
std::string channel_ports(bool primary) {
    const ata::Channel& channel = primary ? ata::kPrimary : ata::kSecondary;
    return note_text("ports 0x%03X-0x%03X", static_cast<unsigned>(channel.base), static_cast<unsigned>(channel.last()));
}

}  // namespace

std::string long_name_note(const char* word) {
    const char* slash = std::strrchr(word, '/');
    // No path, or a word that asks for the usage screen.
    if (slash == nullptr || slash[1] == '\0' || std::string_view(word).find("/?") != std::string_view::npos) return {};
    // Cuts at the last slash: "/home/images/new.bin" gives the folder "/home/images" and the name
    // "new.bin". A slash at the very start is kept, as the folder would otherwise be empty instead
    // of "/".
    const std::string folder(word, slash == word ? 1 : static_cast<std::size_t>(slash - word));
    const char* name = slash + 1;
    if (std::strlen(name) > kMaxNameChars) {
        return note_text(
            "it is a path, and the name %s alone is longer than 12 characters too: copy the image to a "
            "shorter name in the current folder and give that name.\n",
            quoted(name).c_str());
    }
    return note_text("it is a path: change to the image's folder (cd %s) and give its name alone (%s).\n",
                     printable(folder).c_str(), printable(name).c_str());
}

std::string option_note(const char* option, bool primary, bool slave, bool n_layout) {
    if (is_position_word(option)) return {};
    const DrivePosition& selected = position_of(primary, slave);
    return note_text(
        "the option %s is none of /PM, /PS, /SM, /SS (each with N for the N layout); it selects the "
        "%s, %s, and the run goes on.\n",
        quoted(option).c_str(), selected.name, n_layout ? "N layout" : "standard layout");
}

std::string no_signature_note(bool primary, bool slave, std::uint8_t high, std::uint8_t low) {
    const DrivePosition& tried = position_of(primary, slave);
    std::string shown;
    if (high == 0xFF && low == 0xFF) {
        shown = "0xFF 0xFF (a floating bus: nothing on this channel)";
    } else if (high == 0x00 && low == 0x00) {
        shown = "0x00 0x00 (an ATA hard disk there, or no device beside another on the cable)";
    } else {
        shown = note_text("0x%02X 0x%02X", static_cast<unsigned>(high), static_cast<unsigned>(low));
    }
    std::string others;
    for (const DrivePosition& p : kDrivePositions) {
        // Comparing addresses works because position_of returns a reference into this same table,
        // not a copy.
        if (&p == &tried) continue;
        others += others.empty() ? "" : ", ";
        others += note_text("%s (%s)", p.word, p.name);
    }
    return note_text(
               "no ATAPI drive at the %s (%s, %s): after the reset Byte Count High and Low held %s, not the "
               "ATAPI signature 0x%02X 0x%02X;\n",
               tried.name, tried.word, channel_ports(primary).c_str(), shown.c_str(),
               static_cast<unsigned>(ata::kSignatureHigh), static_cast<unsigned>(ata::kSignatureLow)) +
           "the other positions are " + others + "; the drive's firmware was not touched.\n";
}

std::string same_version_note(const std::array<char, 5>& drive_revision, std::uint16_t rom_version12,
                              std::uint16_t rom_version34) {
    // A zero first character means no revision is held, so there is nothing to compare.
    if (drive_revision[0] == '\0') return {};
    const auto version = image::version_bytes(rom_version12, rom_version34);
    for (std::size_t k = 0; k < version.size(); ++k) {
        // The zero padding is compared too, so a revision shorter than the image's version does
        // not match it. The cast keeps bytes from 0x80 up from turning negative where char is
        // signed.
        if (static_cast<std::uint8_t>(drive_revision[k]) != version[k]) return {};
    }
    return note_text("the drive already reports %s, the image's version; writing it again.\n", drive_revision.data());
}

std::string usage_note() {
    return "on Linux the image file is looked up in the current folder; the manual page is romburn(1), and "
           "--version prints the version.\n";
}

}  // namespace romburn
