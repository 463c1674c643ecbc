/*
 * Builds the record as one string with plain line breaks, in the order heading, drive, image,
 * transcript, notes, verdict and exit status, and converts it to CR LF in a single last pass. The
 * pointers in the facts are followed without a check, so the caller must set all four and give a
 * valid position index. Nothing is written to a file here; the text is returned.
 */
#include "medium/run_record.h"

#include <cstdio>
#include <ctime>

#include "cli/program_info.h"
#include "driver/romburn.h"
#include "medium/positions.h"
#include "medium/screen_text.h"

namespace romburn::medium {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kTmYearBase = 1900;

// Each line of `text` ended by CR LF.
std::string dos_lines(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += kLineEnd;
        } else {
            out += c;
        }
    }
    // A last line without a break gets one, while empty text stays empty.
    if (!text.empty() && !text.ends_with('\n')) out += kLineEnd;
    return out;
}

std::string clock_text(std::uint32_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[80] = "unknown";
    // The time is broken down as UTC, with no time zone applied; if that fails, "unknown" stays in
    // the buffer.
    if (::gmtime_r(&when, &parts) != nullptr) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + kTmYearBase, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    }
    return text;
}

}  // namespace

std::string run_record(const RunFacts& facts) {
    const PositionReport& drive = *facts.drive;
    const RunOutcome& outcome = *facts.outcome;
    std::string text = std::string("==== ROMBURN ") + kProgramVersion + " boot medium, a run at " +
                       clock_text(facts.clock) + " by the PC's clock\n";
    text += std::string("drive:    ") + kPositions[facts.position].name + " (" + kPositions[facts.position].word + ")";
    if (drive.found == Found::Atapi) {
        text += ", " + drive.vendor + " " + drive.product + ", version " +
                (drive.inquiry_answered ? drive.revision : std::string("not told")) + " before";
        // The later version appears only after a completed write; with any other exit status the
        // line ends at "before".
        if (outcome.status == kExitWriteComplete) text += ", " + outcome.revision_after + " after";
    } else {
        text += ", no ATAPI drive answered there";
    }
    char sum[16];
    std::snprintf(sum, sizeof sum, "0x%04X", unsigned{facts.reading->byte_sum});
    text += "\nimage:    " + printable(facts.image->name) + ", " + std::to_string(facts.image->bytes) +
            " bytes, byte sum " + sum + ", version " + printable(version_text(facts.reading->version)) + "\n";
    text += "transcript:\n" + plain_transcript(facts.transcript);
    // Tests the whole record so far, not just the part added: an empty transcript leaves the
    // heading's own line break at the end, so no blank line follows.
    if (!text.ends_with('\n')) text += '\n';
    text += "notes:\n" + facts.notes;
    if (!text.ends_with('\n')) text += '\n';
    text += std::string("firmware: ") + verdict_word(decide_firmware(outcome)) + "\n";
    text += "exit status: " + std::to_string(outcome.status) + "\n";
    return dos_lines(text);
}

}  // namespace romburn::medium
