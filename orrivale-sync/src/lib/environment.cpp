/*
 * Supplies the process-level services a collector uses: clock, host name, identifiers, log output
 * and data directory. system() binds them to the real platform, and since they are fields, another
 * environment can be filled in differently.
 */
#include "orrivale-sync/src/lib/environment.h"

#include <openssl/rand.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace orrivale_sync {

void write_stderr_line(std::string_view line)
{
    // write may take only part of the line, so the rest is tried again. An interrupted call is
    // repeated; any other error drops what remains.
    while (!line.empty()) {
        ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        line.remove_prefix(static_cast<size_t>(written));
    }
}

std::optional<std::string> system_host_name()
{
    std::array<char, 256> buffer {};
    // Offering one byte less than the zeroed buffer keeps a terminator even if the name is cut.
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0)
        return std::nullopt;
    return std::string(buffer.data());
}

std::string random_uuid_v4()
{
    std::array<uint8_t, 16> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // The kernel's generator is the fallback when OpenSSL's pool cannot be seeded.
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<uint8_t>(device());
    }
    // Sets the version and variant bits: 0xff becomes 0x4f here and 0xbf in byte 8.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0f];
    }
    return out;
}

double CollectorEnvironment::wall_seconds() const
{
    double seconds = clock->wall_seconds();
    return seconds < 0.0 ? 0.0 : seconds;
}

CollectorEnvironment CollectorEnvironment::system()
{
    CollectorEnvironment env;
    env.clock = &orr::SystemClock::instance();
    env.host_name = system_host_name;
    env.new_uuid = random_uuid_v4;
    env.log = write_stderr_line;
    // A variable set to nothing is stored as an empty string, distinct from an unset one.
    if (const char* value = std::getenv("XDG_DATA_HOME"))
        env.xdg_data_home = std::string(value);
    return env;
}

} // namespace orrivale_sync
