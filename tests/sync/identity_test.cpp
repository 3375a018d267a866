// The device identity file: host-name rules, invalid files replaced, valid ones left alone, and a
// write that a crash cannot tear.
#include "core/encoding.h"
#include "orrivale-sync/pass/collector.h"
#include "orrivale-sync/service/identity.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

using namespace orrivale_sync;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing. Binary mode keeps the bytes exact, which the whole-file comparisons below
// rely on.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held. The folder must already exist, because a failed open is not
// reported here. The stream closes on return, so the bytes are in the file before the next call
// reads it.
void write_file(const fs::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The lambdas own copies of the host and the key, so the result may outlive the arguments. An
// empty `host` plays a failed host-name lookup, and the last member, the before-rename hook, is
// left unset.
IdentitySources fixed_sources(
    std::optional<std::string> host, std::string uuid = "11111111-2222-4333-8444-555555555555")
{
    return { [host] { return host; }, [uuid] { return uuid; }, {} };
}

// 8-4-4-4-12 lower-case hex digits, version 4, variant 10xx.
bool is_uuid_v4(const std::string& text)
{
    // The length is checked first because the fixed indexes 14 and 19 below need a full-length
    // text.
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = text[i];
        // Compares both ways: a dash outside the four positions fails, and so does any other
        // character inside them.
        if (dash != (c == '-'))
            return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    // Index 14 opens the third group (8 + 1 + 4 + 1) and index 19 the fourth (14 + 4 + 1). The
    // 10xx variant bits allow only 8, 9, a or b there.
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

} // namespace

TEST(DeviceName, FromHostName)
{
    struct Case {
        std::optional<std::string> host;
        const char* name;
    } cases[] = {
        { "a.b.c", "a" },
        { "mac", "mac" },
        { ".x", "This Mac" },
        { "  .x", "This Mac" },
        { "\xe2\x80\x83.local", "This Mac" }, // an em space is white space too
        { "my mac.local", "my mac" },
        { " lead", " lead" },
        { "", "This Mac" },
        { std::string("bad\xff.x"), "This Mac" },
        { std::nullopt, "This Mac" },
    };
    // The name ends at the first dot, so "a.b.c" gives "a". White space is kept when other text
    // stands with it (" lead"), but a name that is blank, not UTF-8 or absent gives the fallback.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.value_or("<failed>"));
        EXPECT_EQ(device_name_from_host(c.host, "This Mac"), c.name);
    }
}

TEST(DeviceIdentityFile, NewIdentityIsWrittenInFileForm)
{
    // Neither "new" nor "data" is made here, so the call has to create both levels itself.
    fs::path data = orr::sync_test::scratch_dir() / "new" / "data";
    auto identity = load_or_create_identity(data, "This Mac", fixed_sources("devbox.lan"));
    ASSERT_TRUE(identity.is_ok()) << identity.error().message();
    EXPECT_EQ(identity.value(), (DeviceIdentity { "11111111-2222-4333-8444-555555555555", "devbox", "macos" }));
    // The exact text pins the form on disk: two-space indent, this key order and no line break at
    // the end.
    EXPECT_EQ(read_file(data / identity_file_name),
        "{\n  \"installation_key\": \"11111111-2222-4333-8444-555555555555\",\n  \"name\": \"devbox\",\n  "
        "\"platform\": \"macos\"\n}");
    // The temporary file has to be gone after a successful write, having taken the final name.
    EXPECT_FALSE(fs::exists(data / "local-integration-device.json.tmp"));
    EXPECT_EQ(identity_compact_json(identity.value()),
        R"({"installation_key":"11111111-2222-4333-8444-555555555555","name":"devbox","platform":"macos"})");
}

TEST(DeviceIdentityFile, InvalidFilesAreReplacedSilently)
{
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        { "empty key", R"({"installation_key":"","name":"n","platform":"macos"})" },
        { "no platform", R"({"installation_key":"k","name":"n"})" },
        { "name is a number", R"({"installation_key":"k","name":5,"platform":"macos"})" },
        { "empty file", "" },
        { "not json", "installation_key=k" },
        { "partial write", "{\n  \"installation_key\": \"k\",\n  \"na" },
        { "key twice", R"({"installation_key":"k","installation_key":"j","name":"n","platform":"macos"})" },
        { "not utf-8", "{\"installation_key\":\"k\xff\",\"name\":\"n\",\"platform\":\"macos\"}" },
        { "an array", R"(["k","n","macos"])" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path data = orr::sync_test::scratch_dir(c.name);
        write_file(data / identity_file_name, c.content);
        // The real key generator is used here, so the test can check only the form of the key and
        // not its value.
        auto identity = load_or_create_identity(
            data, "This Mac", { [] { return std::optional<std::string>("host"); }, orr::uuid_v4, {} });
        ASSERT_TRUE(identity.is_ok());
        EXPECT_TRUE(is_uuid_v4(identity.value().installation_key)) << identity.value().installation_key;
        EXPECT_EQ(identity.value().name, "host");
        // Ties the returned identity to the stored one. If they differed, the next start would
        // load another key than the one this call handed out.
        EXPECT_EQ(read_file(data / identity_file_name), identity_file_text(identity.value()));
    }
}

TEST(DeviceIdentityFile, ValidFileWithExtraKeyIsUsedAndNeverRewritten)
{
    fs::path data = orr::sync_test::scratch_dir();
    // The text differs from the written form in spacing, extra key and final line break, so
    // loading and saving it again would change its bytes.
    const std::string stored
        = "{\"installation_key\":\"kept-key\",\"name\":\"old name\",\"platform\":\"linux\",\"extra\":[1,{}]}\n";
    write_file(data / identity_file_name, stored);
    struct stat before { };
    ASSERT_EQ(::stat((data / identity_file_name).c_str(), &before), 0);

    for (int call = 0; call < 2; ++call) {
        auto identity = load_or_create_identity(data, "This Mac", fixed_sources("new-host"));
        ASSERT_TRUE(identity.is_ok());
        // The stored name and platform win over the present host: "new-host" is ignored and
        // "linux" stays.
        EXPECT_EQ(identity.value(), (DeviceIdentity { "kept-key", "old name", "linux" }));
    }
    struct stat after { };
    ASSERT_EQ(::stat((data / identity_file_name).c_str(), &after), 0);
    EXPECT_EQ(read_file(data / identity_file_name), stored);
    // A replacement by rename would normally bring another inode, even with equal bytes, so this
    // catches a rewrite that the text comparison cannot see.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST(DeviceIdentityFile, FolderThatCannotBeCreated)
{
    fs::path root = orr::sync_test::scratch_dir();
    write_file(root / "plain-file", "x");
    // The parent is a regular file, so creating a folder below it fails with "Not a directory"
    // whatever rights the test has.
    fs::path data = root / "plain-file" / "data";
    auto identity = load_or_create_identity(data, "This Mac", fixed_sources("h"));
    ASSERT_TRUE(identity.is_error());
    EXPECT_EQ(identity.error().message(), "could not create " + data.string() + ": Not a directory");
}

TEST(DeviceIdentityFile, CrashBeforeRenameLeavesTheOldFileWhole)
{
    fs::path data = orr::sync_test::scratch_dir();
    // The old file must itself be invalid (its key is empty). A valid one would be used as it is,
    // and the write under test would never start.
    const std::string old_text = R"({"installation_key":"","name":"n","platform":"macos"})";
    write_file(data / identity_file_name, old_text);
    IdentitySources sources = fixed_sources("h");
    sources.before_rename = [](const fs::path& temporary) -> orr::Result<void> {
        // The new content is complete and on disk before the rename would happen.
        EXPECT_NE(read_file(temporary).find("11111111-2222-4333-8444-555555555555"), std::string::npos);
        // Failing at this hook stops the save between the finished temporary file and the rename,
        // the point where a crash would leave both files.
        return orr::Error("Input/output error");
    };
    auto identity = load_or_create_identity(data, "This Mac", sources);
    ASSERT_TRUE(identity.is_error());
    EXPECT_EQ(identity.error().message(), "could not persist device identity: Input/output error");
    EXPECT_EQ(read_file(data / identity_file_name), old_text);
}

TEST(DeviceIdentityFile, UnwritableFolderFailsToPersist)
{
    fs::path data = orr::sync_test::scratch_dir();
    // Mode 0755: the owner may write, while group and others may only list and enter the folder.
    fs::permissions(data,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    int status = orr::sync_test::run_unprivileged([&] {
        // Root is not bound by permission bits and could write the file, so a run that is still
        // root counts as failed.
        if (::geteuid() == 0)
            return false;
        auto identity = load_or_create_identity(data, "This Mac", fixed_sources("h"));
        return identity.is_error()
            && identity.error().message() == "could not persist device identity: Permission denied";
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(data / identity_file_name));
}

TEST(DeviceIdentityFile, RacingFirstCallsMakeOneIdentity)
{
    fs::path data = orr::sync_test::scratch_dir();
    CollectorEnvironment env = CollectorEnvironment::system();
    // Only the host name is fixed. Keys stay random, so two threads that each made an identity
    // would show two different keys.
    env.host_name = [] { return std::optional<std::string>("h"); };
    Collector collector(data, data, "This Mac", env);
    // Sized before the threads start, so each one writes its own element without a lock and
    // nothing is moved meanwhile.
    std::vector<std::string> keys(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < keys.size(); ++i)
        threads.emplace_back([&, i] { keys[i] = collector.identity().value().installation_key; });
    for (auto& thread : threads)
        thread.join();
    for (const auto& key : keys)
        EXPECT_EQ(key, keys[0]);
    // The threads agreeing is not enough: the key left on disk must be the same, or a restart
    // would change the identity.
    EXPECT_EQ(parse_identity_file(read_file(data / identity_file_name))->installation_key, keys[0]);
}
