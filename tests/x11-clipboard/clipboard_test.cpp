// The X11 clipboard service against other X clients: xclip, and a hung owner of our own.
#include "platform/linux/clipboard_x11.h"
#include "platform/linux/process_posix.h"
#include "test_scratch.h"
#include "tests/x11-clipboard/hung_owner.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

using namespace orr;
using namespace orr::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
        m_root = orr::testing::fresh_test_scratch();
        auto made = linux_backend::make_x11_clipboard();
        ASSERT_TRUE(made.is_ok()) << made.error().message();
        clipboard = made.release_value();
    }

    // xclip takes the clipboard with `data` as `target`; waits until it owns it.
    void xclip_owns(const std::string& data, const std::string& target = "UTF8_STRING")
    {
        fs::path file = m_root / "xclip-input";
        std::ofstream(file, std::ios::binary) << data;
        ProcessSpec spec;
        spec.argv = { "xclip", "-selection", "clipboard", "-t", target, "-i", file.string() };
        ASSERT_TRUE(runner->spawn_detached(spec).is_ok()) << "xclip is installed by scripts/install-deps.sh";
        for (int i = 0; i < 100 && xclip_out(target) != data; ++i)
            std::this_thread::sleep_for(20ms);
    }

    // What another client reads from the clipboard as `target`.
    std::string xclip_out(const std::string& target = "UTF8_STRING")
    {
        ProcessSpec spec;
        spec.argv = { "xclip", "-selection", "clipboard", "-t", target, "-o" };
        spec.max_output_bytes = 64 * 1024 * 1024;
        auto output = runner->run(spec, 10s);
        return output.is_ok() ? output.value().stdout_bytes : "<xclip failed>";
    }

    static std::string pattern(size_t size)
    {
        std::string text;
        text.reserve(size);
        for (size_t i = 0; text.size() < size; ++i)
            text += "line " + std::to_string(i) + " of a large clipboard\n";
        text.resize(size);
        return text;
    }

    std::unique_ptr<ProcessRunner> runner = linux_backend::make_process_runner();
    std::unique_ptr<Clipboard> clipboard;

private:
    fs::path m_root;
};

} // namespace

TEST_F(ClipboardTest, ReadsWhatAnotherClientCopied)
{
    xclip_owns("héllo\nwörld \t");
    EXPECT_EQ(clipboard->read_text(), "héllo\nwörld \t");

    // An owner that offers only Latin-1 text.
    xclip_owns("caf\xE9", "STRING");
    EXPECT_EQ(clipboard->read_text(), "café");

    // Text that is not UTF-8 reads as nothing.
    xclip_owns("bad \xFF byte");
    EXPECT_EQ(clipboard->read_text(), "");
}

TEST_F(ClipboardTest, ServesWhatItWroteUntilAnotherClientTakesIt)
{
    clipboard->write_text("from the agent: ünïcode");
    EXPECT_EQ(xclip_out(), "from the agent: ünïcode");
    EXPECT_EQ(xclip_out("TEXT"), "from the agent: ünïcode");
    EXPECT_EQ(xclip_out("STRING"),
        "from the agent: \xFCn\xEF"
        "code");
    std::string targets = xclip_out("TARGETS");
    for (const char* target : { "TARGETS", "TIMESTAMP", "UTF8_STRING", "STRING", "TEXT" })
        EXPECT_NE(targets.find(target), std::string::npos) << target;
    EXPECT_EQ(clipboard->read_text(), "from the agent: ünïcode");

    clipboard->write_text("");
    EXPECT_EQ(xclip_out(), "");

    xclip_owns("taken over");
    EXPECT_EQ(clipboard->read_text(), "taken over");
}

TEST_F(ClipboardTest, MovesLargeDataInSteps)
{
    // Compared as a whole, not printed: a mismatch would print megabytes.
    std::string large = pattern(5 * 1024 * 1024 + 7);
    xclip_owns(large);
    EXPECT_TRUE(clipboard->read_text() == large);

    std::string other = pattern(3 * 1024 * 1024 + 1);
    other[0] = 'L';
    clipboard->write_text(other);
    std::string served = xclip_out();
    EXPECT_EQ(served.size(), other.size());
    EXPECT_TRUE(served == other);
}

TEST_F(ClipboardTest, ReadsNothingPastTheSizeCap)
{
    auto capped = linux_backend::make_x11_clipboard({ 1000ms, 1024 * 1024 }).release_value();
    xclip_owns(pattern(2 * 1024 * 1024));
    EXPECT_TRUE(capped->read_text().empty());
    // xclip serves nobody else while a transfer it started waits; taking the clipboard ends it.
    clipboard->write_text("");
    xclip_owns(pattern(1000));
    EXPECT_EQ(capped->read_text(), pattern(1000));
}

TEST_F(ClipboardTest, SavesAndServesBackAClipboardOfOtherData)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    png += pattern(600 * 1024); // past one request, so it goes in steps both ways
    xclip_owns(png, "image/png");

    ClipboardSnapshot saved = clipboard->save();
    EXPECT_EQ(saved.text, "");
    // xclip lists a few stray atoms besides its target (and answers any target with its data),
    // so the picture is looked for among the saved items.
    auto picture = std::find_if(
        saved.items.begin(), saved.items.end(), [](const ClipboardItem& item) { return item.target == "image/png"; });
    ASSERT_NE(picture, saved.items.end());
    EXPECT_EQ(picture->type, "image/png");
    EXPECT_EQ(picture->format, 8);
    EXPECT_TRUE(picture->data == png);

    // Someone copies text meanwhile; the restore puts the picture back.
    xclip_owns("a selection");
    clipboard->restore(saved);
    EXPECT_TRUE(xclip_out("image/png") == png);
    EXPECT_NE(xclip_out("TARGETS").find("image/png"), std::string::npos);
    EXPECT_EQ(clipboard->read_text(), "");

    // A clipboard of text alone is saved as its text (another service, as xclip lists stray
    // targets).
    auto other = linux_backend::make_x11_clipboard().release_value();
    other->write_text("just text");
    saved = clipboard->save();
    EXPECT_EQ(saved.text, "just text");
    for (const auto& item : saved.items)
        ADD_FAILURE() << "saved as more than text: " << item.target;
}

TEST_F(ClipboardTest, AHungOwnerIsAskedOnceAndGivenUpOn)
{
    orr::testing::HungOwner hung;
    // Each call gives up on its own bound (a second); a wait for the owner is let go by a safety
    // net far above it, so that the test fails instead of hanging.
    auto within_its_bound = [&](auto call) {
        auto calling = std::async(std::launch::async, call);
        bool gave_up = calling.wait_for(60s) == std::future_status::ready;
        if (!gave_up)
            hung.refuse_from_now_on();
        EXPECT_TRUE(gave_up) << "the call waited for the owner instead of giving up on its bound";
        return calling.get();
    };
    EXPECT_EQ(within_its_bound([&] { return clipboard->read_text(); }), "");
    EXPECT_EQ(hung.requests(), 1u) << "the text is asked for once: no second form once the bound has passed";
    EXPECT_EQ(within_its_bound([&] { return clipboard->save(); }), ClipboardSnapshot {});
    EXPECT_LE(hung.requests(), 3u) << "the saving call asks for the targets, then the text at most once";

    // Writing does not depend on the owner answering, and serves at once.
    clipboard->write_text("after the hang");
    EXPECT_EQ(xclip_out(), "after the hang");
}

TEST_F(ClipboardTest, AnEmptyClipboardReadsAsNothing)
{
    // Nobody owns it once the last owner is gone.
    {
        auto other = linux_backend::make_x11_clipboard().release_value();
        other->write_text("gone soon");
        EXPECT_EQ(clipboard->read_text(), "gone soon");
    }
    EXPECT_EQ(clipboard->read_text(), "");
    EXPECT_EQ(clipboard->save(), ClipboardSnapshot {});
}
