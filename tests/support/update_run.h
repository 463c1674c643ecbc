// Helpers for tests that run the updater's steps on a scripted channel: the
// program set up from a command line, and the console text a run prints
// before the image steps on a drive that passes the reset and INQUIRY.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/romburn.h"
#include "support/scripted_platform.h"

namespace romburn::test {

inline constexpr const char* kImageName = "rom.bin";
inline constexpr const char* kBanner = "Flash Rom write program Revision : '97 Apr.21\n";

// "Old " and the revision line of a drive reporting `revision`.
inline std::string old_revision_line(const std::string& revision) { return "Old F/W Version =  " + revision + "\n"; }

// The program with its command line read: the image name and, when given,
// the option word.
inline std::unique_ptr<Romburn> program_for(Platform& platform, const char* option = nullptr) {
    auto program = std::make_unique<Romburn>(platform);
    std::vector<const char*> argv{"romburn", kImageName};
    if (option != nullptr) argv.push_back(option);
    program->setInputPara(static_cast<std::int16_t>(argv.size()), argv.data());
    return program;
}

// Calls `step` and returns the exit status when it ends the run.
template <typename Step>
std::optional<int> run_end_of(Step&& step) {
    try {
        step();
    } catch (const RunEnd& end) {
        return end.status;
    }
    return std::nullopt;
}

// The image steps in the order of a run, from opening the file to closing it.
inline void image_steps(Romburn& program) {
    program.file_open1();
    program.get_drv_name();
    program.get_type_size();
    program.cal_sum_data();
    program.get_version();
    program.address = 0;
    program.seek_fil_p();
    program.read_bin_data();
    program.file_close1();
}

}  // namespace romburn::test
