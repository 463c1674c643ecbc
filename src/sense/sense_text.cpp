#include "sense/sense_text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <scsi/sg_lib.h>

namespace romburn::sense {
namespace {

// Response codes (byte 0, VALID bit masked): fixed format 70h/71h,
// descriptor format 72h/73h.
constexpr std::uint8_t kResponseCodeMask = 0x7F;
constexpr std::uint8_t kDescriptorCurrent = 0x72;
// Fixed format: additional sense length in byte 7, ASC in byte 12, ASCQ in
// byte 13. Descriptor format: ASC in byte 2, ASCQ in byte 3.
constexpr std::size_t kFixedSenseKeyOffset = 2;
constexpr std::size_t kDescriptorSenseKeyOffset = 1;
constexpr std::size_t kFixedAdditionalLength = 7;
constexpr std::size_t kFixedAscqOffset = 13;
constexpr std::size_t kFixedHeaderBytes = 8;
constexpr std::size_t kDescriptorAscqOffset = 3;

// The library labels a known code "Additional sense: ..."; the label says
// nothing a person needs here.
constexpr std::string_view kLibraryLabel = "Additional sense: ";

bool holds_sense_key(std::span<const std::uint8_t> sense) {
    const std::uint8_t code = sense[0] & kResponseCodeMask;
    return sense.size() > (code >= kDescriptorCurrent ? kDescriptorSenseKeyOffset : kFixedSenseKeyOffset);
}

bool holds_asc(std::span<const std::uint8_t> sense) {
    const std::uint8_t code = sense[0] & kResponseCodeMask;
    if (code >= kDescriptorCurrent) return sense.size() > kDescriptorAscqOffset;
    // The additional sense length bounds the fixed-format fields.
    return sense.size() > kFixedAscqOffset && sense.size() > kFixedAdditionalLength &&
           kFixedHeaderBytes + sense[kFixedAdditionalLength] > kFixedAscqOffset;
}

}  // namespace

std::string describe(std::span<const std::uint8_t> sense) {
    if (sense.empty()) return "the drive sent no sense data";
    sg_scsi_sense_hdr header{};
    const int length = static_cast<int>(std::min<std::size_t>(sense.size(), 0xFFFF));
    if (!sg_scsi_normalize_sense(sense.data(), length, &header)) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "the drive's sense data is not valid: it begins with %02Xh, not a response code from 70h to 73h",
                      sense[0]);
        return text;
    }
    if (!holds_sense_key(sense)) return "the drive's sense data is too short to hold a sense key";
    char key[80];
    sg_get_sense_key_str(header.sense_key, sizeof key, key);
    if (!holds_asc(sense)) {
        return std::string("the drive reports: ") + key + " (its sense data is too short to hold ASC and ASCQ)";
    }
    char meaning[160];
    sg_get_asc_ascq_str(header.asc, header.ascq, sizeof meaning, meaning);
    std::string_view words = meaning;
    if (words.starts_with(kLibraryLabel)) words.remove_prefix(kLibraryLabel.size());
    char codes[32];
    std::snprintf(codes, sizeof codes, " (ASC %02Xh, ASCQ %02Xh)", header.asc, header.ascq);
    return std::string("the drive reports: ") + key + ": " + std::string(words) + codes;
}

}  // namespace romburn::sense
