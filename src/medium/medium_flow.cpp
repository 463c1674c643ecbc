#include "medium/medium_flow.h"

#include <cstdio>

#include "driver/command_selection.h"
#include "driver/romburn.h"
#include "medium/auto_line.h"
#include "medium/positions.h"
#include "medium/screen_text.h"
#include "medium/romburn_run.h"
#include "medium/status_text.h"
#include "cli/program_info.h"

namespace romburn::medium {
namespace {

// The longest answer taken; a longer one is refused whole, never cut.
constexpr std::size_t kMaxAnswerChars = 16;
// What of a refused /auto line the screen shows.
constexpr std::size_t kShownLineChars = 80;
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
// Lines of romburn-info's report start at this column on the image screen,
// their continuation lines under the field's value.
constexpr std::size_t kReportIndent = 2;
constexpr std::size_t kReportValueColumn = 12;

std::string trimmed_upper(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string word(text);
    for (char& c : word) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return word;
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

void MediumFlow::show_start(const std::string& headline) {
    consoles_.clear();
    if (!headline.empty()) consoles_.say(headline + "\n");
    consoles_.say(std::string("ROMBURN ") + kProgramVersion +
                  " boot medium: it updates the firmware of an ATAPI CD-ROM drive.\n"
                  "It runs from memory and reads or changes nothing on this PC's disks.\n\n");
    show_positions();
}

void MediumFlow::show_positions() {
    consoles_.say("What answers at the four IDE positions:\n");
    std::string details;
    for (std::size_t k = 0; k < kPositions.size(); ++k) {
        char line[96];
        std::snprintf(line, sizeof line, "  %zu  %s  %-16s  ", k + 1, kPositions[k].word, kPositions[k].name);
        consoles_.say(line + describe(probe_[k]) + "\n", 28);
        // What kept a channel from being looked at, once per channel.
        const bool slave_like_master = k % 2 == 1 && probe_[k].reason == probe_[k - 1].reason;
        if (!probe_[k].reason.empty() && probe_[k].found != Found::Atapi && !slave_like_master) {
            std::string_view reason = probe_[k].reason;
            if (reason.starts_with("romburn: ")) reason.remove_prefix(9);
            details += std::string(k < 2 ? "primary channel: " : "secondary channel: ") + std::string(reason);
        }
    }
    if (!details.empty()) consoles_.say(details, 2);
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
        std::snprintf(line, sizeof line, "  %u  %-12s  %7ju bytes  ", ++number, name.c_str(), image.bytes);
        std::string text = line + image.where;
        if (image.n_layout_only) text += " (N layout only: use a word with N, such as /SMN)";
        consoles_.say(text + "\n", 32);
        if (!image.warning.empty()) consoles_.say("     warning: " + image.warning + "\n", 9);
    }
    if (number == 0) {
        consoles_.say(
            "  none: copy an image file onto the floppy (any computer can, into its top folder) and "
            "start the PC from it again.\n",
            8);
    }
    if (!not_offered.empty()) {
        consoles_.say("Files not offered:\n");
        consoles_.say(not_offered, 16);
    }
}

void MediumFlow::show_image(const ImageEntry& image, const std::string& word, const ImageReading& reading,
                            std::size_t k) {
    consoles_.say("\n" + image.name + " " + image.where + ", as romburn reads it with " +
                  (word.empty() ? std::string("no option word") : word) + ":\n");
    std::string_view report = reading.text;
    while (!report.empty()) {
        const std::size_t end = report.find('\n');
        const std::string_view line = report.substr(0, end == std::string_view::npos ? report.size() : end + 1);
        consoles_.say(std::string(kReportIndent, ' ') + std::string(line), kReportValueColumn);
        report.remove_prefix(line.size());
    }
    const PositionReport& drive = probe_[k];
    const std::string at = kPositions[k].name;
    if (drive.found == Found::Atapi && drive.inquiry_answered) {
        if (drive.revision_bytes == reading.version) {
            consoles_.say("The drive at " + at + " already reports version " + drive.revision +
                          ", this image's version: the update writes the same version again.\n");
        } else {
            consoles_.say("The drive at " + at + " reports version " + drive.revision + " now.\n");
        }
    } else if (drive.found == Found::Atapi) {
        consoles_.say("The ATAPI device at " + at + " did not tell its version.\n");
    } else {
        consoles_.say("Nothing answered as an ATAPI drive at " + at + ": romburn will find no drive there.\n");
    }
}

bool MediumFlow::drive_found() const {
    for (const PositionReport& report : probe_) {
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
        consoles_.say("Type one of the image numbers shown, or OFF.\n");
    }
}

std::string MediumFlow::ask_position() {
    std::optional<std::size_t> only;
    std::size_t answering = 0;
    for (std::size_t k = 0; k < probe_.size(); ++k) {
        if (probe_[k].found == Found::Atapi) {
            only = k;
            ++answering;
        }
    }
    const char* offered = answering == 1 ? kPositions[*only].word : nullptr;
    consoles_.say(
        "\nWhich drive? Type its number (1-4) or its word (/PM, /PS, /SM or /SS, with N added "
        "for an image in the N layout, such as /SMN).\n");
    const std::string prompt = offered != nullptr ? std::string("Position [") + offered + "]: " : "Position: ";
    for (;;) {
        const std::string answer = ask(prompt);
        if (offered != nullptr && trimmed_upper(answer).empty()) return offered;
        if (const auto word = option_word_for(answer)) return *word;
        consoles_.say("Type one of the numbers 1 to 4, or one of the words /PM /PS /SM /SS.\n");
    }
}

// ---- the run and the power

int MediumFlow::run_once(const std::vector<std::string>& words) {
    system_.drop_keys();
    consoles_.begin_run();
    const int status = run_romburn(system_, consoles_, words);
    consoles_.end_run();
    consoles_.say("romburn exit status: " + std::to_string(status) + "\n");
    consoles_.say(explain_status(status));
    return status;
}

void MediumFlow::power_off() {
    consoles_.say("Switching the PC off.\n");
    system_.power_off();
    // Still running: the kernel could not switch it off.
    consoles_.say("The PC did not switch itself off: switch it off now with its power switch.\n");
    for (;;) system_.take_key();
}

// ---- the two ways through

void MediumFlow::unattended(const std::string& text) {
    consoles_.clear();
    consoles_.say(std::string("ROMBURN ") + kProgramVersion + " boot medium, unattended run.\n\n");
    images_ = find_images(system_);
    const AutoLine line = read_auto_line(text, images_, system_);
    if (!line.refusal.empty()) {
        std::string_view shown = text;
        if (shown.ends_with('\n')) shown.remove_suffix(1);
        const bool cut = shown.size() > kShownLineChars;
        consoles_.say("This medium's unattended line \"" + printable(shown.substr(0, kShownLineChars)) +
                      (cut ? "...\"" : "\"") + " is refused: " + printable(line.refusal) +
                      (line.refusal.ends_with('.') ? "" : ".") +
                      "\nNothing was done: no drive was touched. Make the medium again with romburn-bootimage.\n");
        wait_for_key("Press a key to switch the PC off. ");
        power_off();
    }
    probe_ = probe_positions(system_);
    show_positions();
    const std::string word = line.words.size() > 1 ? line.words[1] : "";
    show_image(*line.image, word, read_image(system_, *line.image, word), line.selection.position);
    // romburn opens its image in the current folder: the place that has it.
    system_.enter_directory(line.image->directory);
    consoles_.say("\nromburn " + join(line.words) + "\n");
    const int status = run_once(line.words);
    if (status == kExitWriteComplete) {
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
        probe_ = probe_positions(system_);
        images_ = find_images(system_);
        while (!questions(headline)) {
        }
    }
}

bool MediumFlow::questions(std::string& headline) {
    show_start(headline);
    headline.clear();
    if (!drive_found()) {
        const std::string answer =
            trimmed_upper(ask("\nPress Enter to look again, or type OFF to switch the PC off: "));
        if (answer == "OFF") power_off();
        return true;
    }
    show_images();
    const auto image = ask_image();
    if (!image) power_off();
    const std::string word = ask_position();
    // What is shown, and what romburn then runs, from one reading of the words.
    const std::vector<std::string> words{(*image)->name, word};
    const CommandSelection selection = select_from_command_line(words);
    const ImageReading reading = read_image(system_, **image, word);
    if (!reading.accepted) {
        headline =
            "romburn refuses " + (*image)->name + " with " + word + ": " + reading.text + "\nNothing was done.\n";
        return false;
    }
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
    run_once(words);
    wait_for_key("Press a key to go back to the start. ");
    return true;
}

}  // namespace romburn::medium
