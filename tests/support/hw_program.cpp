#include "support/hw_program.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <linux/capability.h>

namespace romburn::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// The child's status when it could not give up its privileges.
constexpr int kCannotDrop = 125;
constexpr const char* kCannotDropNote = "hw_program: cannot drop root and CAP_SYS_RAWIO: ";

// True when /proc/self/status shows all five capability sets and the
// inheritable, permitted, effective and ambient ones lack CAP_SYS_RAWIO.
// The bounding set may still name it (a child that never was root keeps it
// there): with PR_SET_NO_NEW_PRIVS no exec can raise a capability from it.
bool without_rawio() {
    std::ifstream status("/proc/self/status");
    std::string name;
    int sets_seen = 0;
    while (status >> name) {
        if (name == "CapInh:" || name == "CapPrm:" || name == "CapEff:" || name == "CapBnd:" || name == "CapAmb:") {
            std::string hex;
            status >> hex;
            const std::uint64_t set = std::stoull(hex, nullptr, 16);
            if ((set & (std::uint64_t{1} << CAP_SYS_RAWIO)) != 0 && name != "CapBnd:") return false;
            ++sets_seen;
        }
    }
    return sets_seen == 5;
}

[[noreturn]] void cannot_drop(const char* what) {
    const std::string line = std::string(kCannotDropNote) + what + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(kCannotDrop);
}

// In the child: root gives way to nobody, which leaves every capability
// behind; no later exec can win one back.
void become_nobody() {
    if (::geteuid() == 0 || ::getuid() == 0) {
        // Out of the bounding set too where the kernel allows it (it takes
        // CAP_SETPCAP); nothing below relies on it.
        ::prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0);
        if (::setgroups(0, nullptr) != 0) cannot_drop("setgroups");
        if (::setresgid(kNogroup, kNogroup, kNogroup) != 0) cannot_drop("setresgid");
        if (::setresuid(kNobody, kNobody, kNobody) != 0) cannot_drop("setresuid");
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) cannot_drop("PR_SET_NO_NEW_PRIVS");
    if (::geteuid() == 0 || ::getuid() == 0) cannot_drop("still root");
    if (!without_rawio()) cannot_drop("CAP_SYS_RAWIO still held");
}

}  // namespace

ProgramOutcome run_romburn(RomburnBuild build, const RomburnRun& run) {
    ProgramRun program{
        {build == RomburnBuild::RealAsNobody ? ROMBURN_HW_PATH : ROMBURN_NOPORTS_PATH}, run.folder, run.env, run.input};
    program.args.insert(program.args.end(), run.words.begin(), run.words.end());
    if (build == RomburnBuild::NoPorts) return run_program(program);
    program.in_child = become_nobody;
    auto outcome = run_program(program);
    if (outcome.exited && outcome.status == kCannotDrop && outcome.err.rfind(kCannotDropNote, 0) == 0) {
        ADD_FAILURE() << outcome.err;
    }
    return outcome;
}

}  // namespace romburn::test
