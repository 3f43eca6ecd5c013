// Runs a command under a seccomp filter the way systemd applies SystemCallFilter= (an allow-list,
// everything else failing with EPERM) and RestrictAddressFamilies= (socket() of other families
// failing with EAFNOSUPPORT), so that a test can confine a program as a unit would without systemd.
// x86-64 only; a call of another architecture's ABI (x32, i386) is refused like an unlisted one.
// Usage: syscall-filter ALLOWED-NUMBERS FAMILIES -- COMMAND [ARG]...
//   ALLOWED-NUMBERS and FAMILIES: comma-separated decimal numbers (system calls; AF_* values).
// Depends on Linux (prctl, seccomp BPF).

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned> ReadNumbers(const char* text) {
    std::vector<unsigned> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) out.push_back(static_cast<unsigned>(std::strtoul(item.c_str(), nullptr, 10)));
    }
    return out;
}

sock_filter Load(unsigned offset) {
    return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}
sock_filter Return(unsigned value) {
    return BPF_STMT(BPF_RET | BPF_K, value);
}
// If the loaded word is value, run the next instruction, else skip it.
sock_filter IfEqual(unsigned value) {
    return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1);
}

std::vector<sock_filter> BuildFilter(const std::vector<unsigned>& calls, const std::vector<unsigned>& families) {
    const unsigned deny = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    std::vector<sock_filter> f;
    f.push_back(Load(offsetof(seccomp_data, arch)));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    f.push_back(Return(deny));
    f.push_back(Load(offsetof(seccomp_data, nr)));
    // socket(): its family (the low word of the first argument) must be listed.
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, static_cast<unsigned char>(2 * families.size() + 2)));
    f.push_back(Load(offsetof(seccomp_data, args[0])));
    for (unsigned family : families) {
        f.push_back(IfEqual(family));
        f.push_back(Return(SECCOMP_RET_ALLOW));
    }
    f.push_back(Return(SECCOMP_RET_ERRNO | (EAFNOSUPPORT & SECCOMP_RET_DATA)));
    for (unsigned nr : calls) {
        f.push_back(IfEqual(nr));
        f.push_back(Return(SECCOMP_RET_ALLOW));
    }
    f.push_back(Return(deny));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: %s ALLOWED-NUMBERS FAMILIES -- COMMAND [ARG]...\n", argv[0]);
        return 2;
    }
    std::vector<unsigned> families = ReadNumbers(argv[2]);
    if (families.size() > 100) {
        std::fprintf(stderr, "%s: at most 100 families\n", argv[0]);
        return 2;
    }
    std::vector<sock_filter> filter = BuildFilter(ReadNumbers(argv[1]), families);
    sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::fprintf(stderr, "%s: cannot install the filter: %s\n", argv[0], std::strerror(errno));
        return 2;
    }
    execvp(argv[4], argv + 4);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[4], std::strerror(errno));
    return 127;
}
