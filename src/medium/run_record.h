// The record of one run that the medium appends to ROMBURN.LOG on the
// floppy, for the technician who brings the floppy back: when, which drive
// and image, romburn's whole transcript and notes, the verdict and the
// exit status. Lines end in CR LF, so that any computer's editor shows it.
#pragma once

#include <cstdint>
#include <string>

#include "flash/firmware_verdict.h"
#include "medium/images.h"
#include "medium/probe.h"

namespace romburn::medium {

struct RunFacts {
    std::uint32_t clock = 0;   // the PC's clock, seconds since 1970
    std::size_t position = 0;  // an index into kPositions
    const PositionReport* drive = nullptr;
    const ImageEntry* image = nullptr;
    const ImageReading* reading = nullptr;
    const RunOutcome* outcome = nullptr;
    std::string transcript;
    std::string notes;
};

std::string run_record(const RunFacts& facts);

}  // namespace romburn::medium
