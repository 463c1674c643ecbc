#include "medium/medium_flow.h"

#include <algorithm>
#include <cstdio>

#include "cli/program_info.h"
#include "driver/ascii_case.h"
#include "driver/command_selection.h"
#include "driver/romburn.h"
#include "flash/firmware_verdict.h"
#include "medium/auto_line.h"
#include "medium/positions.h"
#include "medium/romburn_run.h"
#include "medium/run_record.h"
#include "medium/screen_text.h"
#include "medium/status_text.h"

namespace romburn::medium {
namespace {

// The longest answer taken; a longer one is refused whole, never cut.
constexpr std::size_t kMaxAnswerChars = 16;
constexpr std::uintmax_t kBytesPerKilobyte = 1024;
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
// Lines of romburn-info's report start at this column on the image screen,
// their continuation lines under the field's value.
constexpr std::size_t kReportIndent = 2;
constexpr std::size_t kReportValueColumn = 12;
// Continuation lines under the text they continue (beyond the line's own
// leading blanks): a position's description after "  1  /PM  primary
// master    ", an image's place after its number, name, version and size,
// an image warning's text after "warning: ", the text after "none: ", a
// file's reason under its name, and a paragraph's second line.
constexpr std::size_t kPositionTextIndent = 28;
constexpr std::size_t kImageTextIndent = 32;
constexpr std::size_t kWarningTextIndent = 9;
constexpr std::size_t kNoneTextIndent = 8;
constexpr std::size_t kNotOfferedIndent = 16;
constexpr std::size_t kParagraphIndent = 2;
// The drive's lines before the fields: "  version  " and its value's column.
constexpr std::size_t kVersionValueIndent = 9;
// What to do with a floppy whose images could not be read.
constexpr const char* kUnreadableFloppyAdvice = "Try the floppy in another drive, or write it again.";

std::string trimmed_upper(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return ascii_upper(text);
}

std::string join(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

}  // namespace

void MediumFlow::run() {
    if (const auto line = system_.auto_line()) {
        unattended(*line);
    } else {
        interactive();
    }
}

// ---- the screens

std::string MediumFlow::banner() {
    return std::string("ROMBURN ") + kProgramVersion +
           " boot medium: it updates the firmware of an ATAPI CD-ROM drive.\n"
           "It runs from memory and reads or changes nothing on this PC's disks.\n\n";
}

void MediumFlow::show_looking() {
    consoles_.clear();
    consoles_.say(banner() + "Looking for the drives and the firmware images: a few seconds.\n");
}

void MediumFlow::show_start(const std::string& headline) {
    consoles_.clear();
    if (!headline.empty()) consoles_.say(headline + "\n");
    consoles_.say(banner());
    show_positions();
}

void MediumFlow::show_positions() {
    consoles_.say("What answers at the four IDE positions:\n");
    std::string details;
    for (std::size_t k = 0; k < kPositions.size(); ++k) {
        char line[96];
        std::snprintf(line, sizeof line, "  %zu  %s  %-16s  ", k + 1, kPositions[k].word, kPositions[k].name);
        consoles_.say(line + describe(probe_[k]) + "\n", kPositionTextIndent);
        // What kept a channel from being looked at, once per channel.
        const bool slave_like_master = k % 2 == 1 && probe_[k].reason == probe_[k - 1].reason;
        if (!probe_[k].reason.empty() && probe_[k].found != Found::Atapi && !slave_like_master) {
            std::string_view reason = probe_[k].reason;
            if (reason.starts_with(kNotePrefix)) reason.remove_prefix(kNotePrefix.size());
            details += std::string(k < 2 ? "primary channel: " : "secondary channel: ") + std::string(reason);
        }
    }
    if (!details.empty()) consoles_.say(details, kParagraphIndent);
    if (!drive_found()) {
        consoles_.say(
            "\nNo drive found: no ATAPI CD-ROM drive answered at any position.\n"
            "Check that the drive has power (its 4-pin plug) and that its IDE cable sits firmly on the "
            "drive and on the board, that its jumper makes it master or slave as you expect, and "
            "that the IDE channel is enabled in the BIOS setup.\n");
    }
}

void MediumFlow::show_images() {
    consoles_.say("\nFirmware images:\n");
    unsigned number = 0;
    std::string not_offered;
    for (const ImageEntry& image : images_) {
        const std::string name = printable(image.name);
        if (!image.offered) {
            char line[64];
            std::snprintf(line, sizeof line, "  %-12s  ", name.c_str());
            not_offered += line + image.where + ": " + printable(image.reason) + "\n";
            continue;
        }
        char line[96];
        std::snprintf(line, sizeof line, "  %u  %-12s  version %-4s  %3ju KB  ", ++number, name.c_str(),
                      printable(version_text(image.version)).c_str(), image.bytes / kBytesPerKilobyte);
        std::string text = line + image.where;
        if (image.n_layout_only) text += " (N layout only)";
        consoles_.say(text + "\n", kImageTextIndent);
        if (!image.warning.empty()) consoles_.say("     warning: " + image.warning + "\n", kWarningTextIndent);
    }
    if (number == 0) {
        const std::string problem = system_.places_problem();
        if (!problem.empty()) {
            // Never "no images" for a floppy the medium could not read.
            consoles_.say("  none could be read: " + problem + ". " + kUnreadableFloppyAdvice + "\n", kParagraphIndent);
        } else {
            consoles_.say(
                "  none: copy an image file onto the floppy (any computer can, into its top folder) and "
                "start the PC from it again.\n",
                kNoneTextIndent);
        }
    }
    if (!not_offered.empty()) {
        consoles_.say("Files not offered:\n");
        consoles_.say(not_offered, kNotOfferedIndent);
    }
}

void MediumFlow::show_image(const ImageEntry& image, const std::string& word, const ImageReading& reading,
                            std::size_t k) {
    // First what the person decides on: the drive, its version now and
    // after, the image; then the fields for those who want them.
    const PositionReport& drive = probe_[k];
    const std::string at = kPositions[k].name;
    const std::string after = printable(version_text(reading.version));
    if (drive.found == Found::Atapi) {
        consoles_.say("\nThe drive at " + at + " (" + kPositions[k].word + "): " + drive.vendor + " " + drive.product +
                      "\n");
        if (!drive.inquiry_answered) {
            consoles_.say("  version  not told now, " + after + " after the update\n", kVersionValueIndent);
        } else if (drive.revision_bytes == reading.version) {
            consoles_.say("  version  " + drive.revision + " now, " + after +
                              " after the update: it already reports this image's version, so the update "
                              "writes the same version again\n",
                          kVersionValueIndent);
        } else {
            consoles_.say("  version  " + drive.revision + " now, " + after + " after the update\n",
                          kVersionValueIndent);
        }
    } else {
        consoles_.say("\nNothing answered as an ATAPI drive at " + at + ": romburn will find no drive there.\n");
    }
    consoles_.say("  image    " + printable(image.name) + " " + image.where + ", " +
                  std::to_string(image.bytes / kBytesPerKilobyte) + " KB\n");
    // Sending the blocks takes well under a second even on a 486; the rest
    // is the drive erasing and programming its flash (seconds for a 128 KB
    // 5 V part) and starting again.
    if (drive.found == Found::Atapi) {
        consoles_.say("  time     usually under a minute: the drive writes its flash, then restarts\n");
    }
    consoles_.say("\n" + printable(image.name) + " as romburn reads it with " +
                  (word.empty() ? std::string("no option word") : word) + ":\n");
    std::string_view report = reading.text;
    while (!report.empty()) {
        const std::size_t end = report.find('\n');
        const std::string_view line = report.substr(0, end == std::string_view::npos ? report.size() : end + 1);
        consoles_.say(std::string(kReportIndent, ' ') + std::string(line), kReportValueColumn);
        report.remove_prefix(line.size());
    }
}

bool MediumFlow::drive_found() const {
    for (const PositionReport& report : probe_) {
        // A device that answered as ATAPI but failed INQUIRY counts as a drive as well.
        if (report.found == Found::Atapi) return true;
    }
    return false;
}

// ---- the questions

std::string MediumFlow::ask(std::string_view prompt) {
    for (;;) {
        // Keys typed before the question was shown (during a run, while the
        // screen was drawn) answer nothing.
        system_.drop_keys();
        consoles_.say(prompt);
        std::string answer;
        // Keys typed beyond the longest answer: not shown, and they make the
        // whole answer void rather than cut to its start.
        std::size_t beyond = 0;
        for (;;) {
            const char key = system_.take_key();
            const bool cr_before = after_cr_;
            after_cr_ = key == '\r';
            // A terminal that sends CR LF for Enter: the LF is no second answer.
            if (key == '\n' && cr_before) continue;
            if (key == '\r' || key == '\n') break;
            if (key == kBackspace || key == kDelete) {
                if (beyond > 0) {
                    --beyond;
                } else if (!answer.empty()) {
                    answer.pop_back();
                    consoles_.echo("\b \b");
                }
                continue;
            }
            if (key < 0x20 || key >= 0x7F) continue;
            if (answer.size() < kMaxAnswerChars) {
                answer += key;
                consoles_.echo(std::string(1, key));
            } else {
                ++beyond;
            }
        }
        consoles_.echo("\n");
        if (beyond == 0) return answer;
        consoles_.say("That answer is longer than " + std::to_string(kMaxAnswerChars) +
                      " characters, so it was not taken: type it again.\n");
    }
}

void MediumFlow::wait_for_key(std::string_view prompt) {
    // Keys pressed before the prompt appears must not dismiss the result it is holding on the
    // screen.
    system_.drop_keys();
    consoles_.say(prompt);
    system_.take_key();
    consoles_.echo("\n");
}

std::optional<const ImageEntry*> MediumFlow::ask_image() {
    std::vector<const ImageEntry*> offered;
    for (const ImageEntry& image : images_) {
        if (image.offered) offered.push_back(&image);
    }
    char prompt[96];
    if (offered.size() == 1) {
        std::snprintf(prompt, sizeof prompt, "\nImage number [1], or OFF to switch the PC off: ");
    } else {
        std::snprintf(prompt, sizeof prompt, "\nImage number (1-%zu), or OFF to switch the PC off: ", offered.size());
    }
    for (;;) {
        const std::string answer = trimmed_upper(ask(prompt));
        if (answer == "OFF") return std::nullopt;
        if (answer.empty() && offered.size() == 1) return offered.front();
        unsigned number = 0;
        bool digits = !answer.empty() && answer.size() <= 3;
        for (const char c : answer) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) number = number * 10 + static_cast<unsigned>(c - '0');
        }
        if (digits && number >= 1 && number <= offered.size()) return offered[number - 1];
        // The screen anew with the message on top: the lists stay in view.
        show_start("Type one of the image numbers shown, or OFF.\n");
        show_images();
    }
}

std::string MediumFlow::ask_position(const ImageEntry& image) {
    std::optional<std::size_t> only;
    std::size_t answering = 0;
    for (std::size_t k = 0; k < probe_.size(); ++k) {
        if (probe_[k].found == Found::Atapi) {
            only = k;
            ++answering;
        }
    }
    // The only drive is the default, with the N of the image's layout when
    // romburn takes the image in the N layout only.
    const std::string offered =
        answering == 1 ? std::string(kPositions[*only].word) + (image.n_layout_only ? "N" : "") : std::string();
    const std::string question =
        "\nWhich drive? Type its number (1-4) or its word (/PM, /PS, /SM or /SS, with N added "
        "for an image in the N layout, such as /SMN).\n";
    consoles_.say(question);
    const std::string prompt = !offered.empty() ? "Position [" + offered + "]: " : std::string("Position: ");
    for (;;) {
        const std::string answer = ask(prompt);
        std::optional<std::string> word = option_word_for(answer);
        if (!offered.empty() && trimmed_upper(answer).empty()) word = offered;
        std::string wrong = "Type one of the numbers 1 to 4, or one of the words /PM /PS /SM /SS.\n";
        if (word) {
            // Only a position where an ATAPI drive answered is written; the
            // word selects it by the updater's own reading of an option word.
            const std::size_t k = position_of_option(*word);
            if (probe_[k].found == Found::Atapi) return *word;
            wrong = "Nothing answers as an ATAPI drive at " + std::string(kPositions[k].name) +
                    ": type the number or word of a drive shown below.\n";
        }
        // The screen anew with the message on top: the lists stay in view.
        show_start(wrong);
        show_images();
        consoles_.say("\nImage: " + printable(image.name) + "\n" + question);
    }
}

// ---- the run and the power

RunOutcome MediumFlow::run_once(const std::vector<std::string>& words, std::size_t position, const ImageEntry& image,
                                const ImageReading& reading) {
    system_.drop_keys();
    consoles_.begin_run();
    RunOutcome outcome = run_romburn(system_, consoles_, words);
    consoles_.end_run();
    const PositionReport& drive = probe_[position];
    // The record is on the floppy before the result is said.
    RunFacts facts;
    facts.clock = system_.machine().time();
    facts.position = position;
    facts.drive = &drive;
    facts.image = &image;
    facts.reading = &reading;
    facts.outcome = &outcome;
    facts.transcript = consoles_.run_transcript();
    facts.notes = consoles_.run_notes();
    const RecordWrite record = system_.append_record(run_record(facts));
    std::string record_line;
    if (record.floppy) {
        record_line = record.error.empty()
                          ? std::string("This run's record was added to ROMBURN.LOG on the floppy.\n")
                          : "The record could not be written to ROMBURN.LOG on the floppy: " + record.error + ".\n";
    }
    const std::string verdict =
        verdict_paragraph(outcome, kPositions[position].name, drive.inquiry_answered ? drive.revision : "");
    const std::string status_line = "romburn exit status: " + std::to_string(outcome.status) + "\n";
    // The serial console keeps the run as it came; a fleet reads these two
    // lines after it.
    consoles_.say_serial(std::string("romburn firmware: ") + verdict_word(decide_firmware(outcome)) + "\n" +
                         status_line + verdict + record_line);
    consoles_.redraw_screen(
        result_screen(verdict, consoles_.run_transcript(), consoles_.run_notes(), status_line + record_line));
    return outcome;
}

bool MediumFlow::look_again_or_off() {
    const std::string answer = trimmed_upper(ask("\nPress Enter to look again, or type OFF to switch the PC off: "));
    if (answer == "OFF") power_off();
    return true;
}

void MediumFlow::power_off() {
    consoles_.say("Switching the PC off.\n");
    system_.power_off();
    // Still running: the kernel could not switch it off.
    consoles_.say("The PC did not switch itself off: switch it off now with its power switch.\n");
    // Blocks on the keys and discards them. Returning is not possible here: callers go on as if
    // nothing after this call can run.
    for (;;) system_.take_key();
}

// ---- the two ways through

void MediumFlow::unattended(const std::string& text) {
    consoles_.clear();
    consoles_.say(std::string("ROMBURN ") + kProgramVersion + " boot medium, unattended run.\n\n");
    images_ = find_images(system_);
    // A floppy that could not be read holds no image the line could name:
    // that is what is said, not that the image is missing.
    const std::string problem = system_.places_problem();
    if (!problem.empty()) {
        consoles_.say("The images on the floppy could not be read: " + problem +
                      ".\nNothing was done: no drive was touched. " + kUnreadableFloppyAdvice + "\n");
        wait_for_key("Press a key to switch the PC off. ");
        power_off();
    }
    const AutoLine line = read_auto_line(text, images_, system_);
    if (!line.refusal.empty()) {
        std::string_view shown = text;
        if (shown.ends_with('\n')) shown.remove_suffix(1);
        // As much of it as the medium would take.
        const bool cut = shown.size() > kMaxAutoLineChars;
        consoles_.say("This medium's unattended line \"" + printable(shown.substr(0, kMaxAutoLineChars)) +
                      (cut ? "...\"" : "\"") + " is refused: " + printable(line.refusal) +
                      (line.refusal.ends_with('.') ? "" : ".") +
                      "\nNothing was done: no drive was touched. Make the medium again with romburn-bootimage.\n");
        wait_for_key("Press a key to switch the PC off. ");
        power_off();
    }
    probe_ = probe_positions(system_);
    show_positions();
    const std::string word = line.words.size() > 1 ? line.words[1] : "";
    const ImageReading reading = read_image(system_, *line.image, word);
    show_image(*line.image, word, reading, line.selection.position);
    // romburn opens its image in the current folder: the place that has it.
    system_.enter_directory(line.image->directory);
    consoles_.say("\nromburn " + join(line.words) + "\n");
    const RunOutcome outcome = run_once(line.words, line.selection.position, *line.image, reading);
    if (outcome.status == kExitWriteComplete) {
        consoles_.say("The PC switches itself off in " + std::to_string(kAutoPowerOffSeconds) + " seconds.\n");
        system_.pause_seconds(kAutoPowerOffSeconds);
    } else {
        wait_for_key("Press a key to switch the PC off. ");
    }
    power_off();
}

void MediumFlow::interactive() {
    std::string headline;
    for (;;) {
        show_looking();
        // The floppy is read while the masters settle after their reset:
        // the read takes longer than the one-second delay, which then has
        // nothing left to wait.
        PositionsProbe probe(system_);
        probe.start();
        images_ = find_images(system_);
        probe_ = probe.finish();
        while (!questions(headline)) {
        }
    }
}

bool MediumFlow::questions(std::string& headline) {
    show_start(headline);
    headline.clear();
    if (!drive_found()) return look_again_or_off();
    show_images();
    if (std::none_of(images_.begin(), images_.end(), [](const ImageEntry& entry) { return entry.offered; })) {
        return look_again_or_off();
    }
    const auto image = ask_image();
    if (!image) power_off();
    const std::string word = ask_position(**image);
    // What is shown, and what romburn then runs, from one reading of the words.
    const std::vector<std::string> words{(*image)->name, word};
    const CommandSelection selection = select_from_command_line(words);
    const ImageReading reading = read_image(system_, **image, word);
    if (!reading.accepted) {
        headline =
            "romburn refuses " + (*image)->name + " with " + word + ": " + reading.text + "\nNothing was done.\n";
        return false;
    }
    // The confirmation on a screen of its own: nothing it needs scrolls away.
    consoles_.clear();
    show_image(**image, word, reading, selection.position);
    consoles_.say("\nromburn will now write " + (*image)->name + " into the drive at " +
                  kPositions[selection.position].name +
                  ". Once it starts, do not switch the PC off and press no key until the result is shown.\n");
    const std::string answer = ask("Type YES to start, anything else to go back: ");
    if (trimmed_upper(answer) != "YES") {
        headline = "Nothing was done.\n";
        return false;
    }
    system_.enter_directory((*image)->directory);
    run_once(words, selection.position, **image, reading);
    wait_for_key("Press a key to go back to the start. ");
    return true;
}

}  // namespace romburn::medium
