// The boot medium's screens and questions, from the first screen to the
// power-off, over the MediumSystem seam.
//
// Interactive: what answers at each IDE position and which images there
// are; the image by number, the position by number or word (the only drive
// that answers is the default); the image's fields as romburn reads them
// and the drive's present version; YES (any case) starts romburn, anything
// else does nothing and goes back. After a run the result stays until a key.
//
// Unattended (the --auto medium): the positions, then romburn with the
// medium's words; after status 64 the PC switches off after
// kAutoPowerOffSeconds, after any other status once a key is pressed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "flash/firmware_verdict.h"
#include "medium/consoles.h"
#include "medium/images.h"
#include "medium/medium_system.h"
#include "medium/probe.h"

namespace romburn::medium {

inline constexpr unsigned kAutoPowerOffSeconds = 10;

class MediumFlow {
public:
    explicit MediumFlow(MediumSystem& system) : system_(system), consoles_(system) {}

    // Runs until the PC is switched off; never returns (the seam's key and
    // power-off operations are where it stops).
    [[noreturn]] void run();

private:
    [[noreturn]] void unattended(const std::string& text);
    [[noreturn]] void interactive();
    // One pass of the questions on the last probe; true when the PC is to be
    // probed again (after a run, or when no drive was found and Enter asks to
    // look again), false to ask again on the same probe with `headline` set.
    bool questions(std::string& headline);

    static std::string banner();
    // The first screen, while the probe and the floppy read run.
    void show_looking();
    void show_start(const std::string& headline);
    void show_positions();
    void show_images();
    bool drive_found() const;
    std::optional<const ImageEntry*> ask_image();
    // The option word for `image`: only a position where a drive answered.
    std::string ask_position(const ImageEntry& image);
    // The image's fields as romburn reads them with `word`, and the drive
    // at position `k` (an index into kPositions).
    void show_image(const ImageEntry& image, const std::string& word, const ImageReading& reading, std::size_t k);

    // One run of romburn with `words` at position `position` with `image`,
    // its record on the floppy, and its result on both consoles.
    RunOutcome run_once(const std::vector<std::string>& words, std::size_t position, const ImageEntry& image,
                        const ImageReading& reading);
    std::string ask(std::string_view prompt);
    void wait_for_key(std::string_view prompt);
    [[noreturn]] void power_off();
    // Nothing to offer (no drive, no image): Enter looks again (true), OFF
    // switches the PC off.
    bool look_again_or_off();

    MediumSystem& system_;
    Consoles consoles_;
    ProbeReport probe_{};
    std::vector<ImageEntry> images_;
    bool after_cr_ = false;  // the last key was a carriage return
};

}  // namespace romburn::medium
