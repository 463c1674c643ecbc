#include "support/hw_program.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace romburn::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// The child's status when it could not give up its privileges.
constexpr int kCannotDrop = 125;
constexpr const char* kCannotDropNote = "hw_program: cannot drop root and CAP_SYS_RAWIO: ";
// How run_program's child says it could not enter the folder or start the program.
constexpr const char* kRunProgramNote = "run_program: cannot ";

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

// The program as nobody can start it: a copy, under its own name, in a
// folder of its own in the system's temporary folder, which every user may
// enter. The build folder may lie where nobody cannot reach (a checkout in
// /root, which is 0700). Removed with the run.
class CopyForNobody {
public:
    explicit CopyForNobody(const std::filesystem::path& program) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "romburn-nobody.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            failure_ = "cannot make a folder in " + fs::temp_directory_path().string() + ": " + std::strerror(errno);
            return;
        }
        folder_ = pattern;
        copy_ = folder_ / program.filename();
        std::error_code error;
        fs::permissions(folder_, kReachable, error);
        if (!error) fs::copy_file(program, copy_, error);
        if (!error) fs::permissions(copy_, kReachable, error);
        if (error) failure_ = "cannot copy " + program.string() + " into " + folder_.string() + ": " + error.message();
    }
    ~CopyForNobody() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    CopyForNobody(const CopyForNobody&) = delete;
    CopyForNobody& operator=(const CopyForNobody&) = delete;

    const std::filesystem::path& program() const { return copy_; }
    // Empty when the copy is in place.
    const std::string& failure() const { return failure_; }

private:
    // rwxr-xr-x: every user may enter the folder and start the copy.
    static constexpr auto kReachable = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                       std::filesystem::perms::others_exec;
    std::filesystem::path folder_;
    std::filesystem::path copy_;
    std::string failure_;
};

}  // namespace

ProgramOutcome run_romburn(RomburnBuild build, const RomburnRun& run) {
    const std::filesystem::path built = build == RomburnBuild::RealAsNobody ? ROMBURN_HW_PATH : ROMBURN_NOPORTS_PATH;
    ProgramRun program{{built.string()}, run.folder, run.env, run.input};
    program.args.insert(program.args.end(), run.words.begin(), run.words.end());
    if (build == RomburnBuild::NoPorts) return run_program(program);
    const CopyForNobody copy(built);
    if (!copy.failure().empty()) {
        ADD_FAILURE() << "hw_program: cannot set up the run as nobody: " << copy.failure();
        ProgramOutcome not_run;
        not_run.status = -1;
        not_run.err = "hw_program: " + copy.failure();
        return not_run;
    }
    program.args[0] = copy.program().string();
    program.in_child = become_nobody;
    auto outcome = run_program(program);
    if (outcome.exited && outcome.status == kCannotDrop && outcome.err.rfind(kCannotDropNote, 0) == 0) {
        ADD_FAILURE() << outcome.err;
    }
    // The child could not start the copy or enter the run's folder: the
    // set-up failed, whatever the test then makes of the outcome.
    if (outcome.exited && outcome.err.rfind(kRunProgramNote, 0) == 0) {
        ADD_FAILURE() << "hw_program: the run as nobody could not start: " << outcome.err;
    }
    return outcome;
}

}  // namespace romburn::test
