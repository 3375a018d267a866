/*
 * Runs find_ax_element and focused_ax_element against a fake accessibility backend and checks the
 * exact answers. A search goes from the permission and the target to the frontmost application,
 * turns browsers away, walks the application's tree, scores the labels and writes the winner as
 * JSON. The tests change the backend's plain fields between calls to stop the search at a chosen
 * stage. The last test pins the role, browser and stop word tables that the walk and the scoring
 * depend on.
 */
#include "pelloch_ax/ax_search.h"

#include "core/json.h"
#include "pelloch_ax/answers.h"
#include "pelloch_ax/tables.h"
#include "tree_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orr::pelloch_ax {
namespace {

using namespace testing;

// Links the frontmost application to its element in the backend's map; the two entries must use
// the same number.
constexpr int app_pid = 4242;

struct SearchTest : ::testing::Test {
    ManualClock clock;
    platform::fake::FakeAccessibilityBackend backend;
    Element root = element("AXApplication", "Files");

    SearchTest()
    {
        backend.front = platform::FrontmostApplication { app_pid, std::string("org.example.files") };
        // The map shares the element with root, so whatever a test adds to root is seen by the
        // next search. A test that assigns a new element to root must store it here again.
        backend.applications[app_pid] = root;
    }
    std::string find(std::string_view target) { return find_ax_element(backend, clock, target); }
    json find_json(std::string_view target) { return parse_json(find(target)).value().value; }
};

TEST_F(SearchTest, FixedAnswersComeInTheOrderOfTheChecks)
{
    root->add(button("Export"));

    backend.trusted = false;
    EXPECT_EQ(find("Export"), answer::accessibility_not_trusted);
    // This target has no tokens and would be answered with empty_target, so the result shows that
    // the permission is checked before it.
    EXPECT_EQ(find("→"), answer::accessibility_not_trusted);
    backend.trusted = true;

    EXPECT_EQ(find(""), answer::empty_target);
    EXPECT_EQ(find("→"), answer::empty_target);
    EXPECT_EQ(find("..."), answer::empty_target);

    auto front = backend.front;
    backend.front.reset();
    EXPECT_EQ(find("Export"), answer::no_frontmost_app);
    backend.front = front;

    // The tree has a candidate here, but its score is too low. That is a different answer from the
    // one below, where there is nothing to score.
    EXPECT_EQ(find("Print"), answer::low_confidence);
    // The application is still frontmost but no longer has an element to walk, which counts as
    // having no candidates.
    backend.applications.erase(app_pid);
    EXPECT_EQ(find("Export"), answer::no_ax_candidates);
}

TEST_F(SearchTest, TheFixedAnswersAreExactTexts)
{
    // Whole texts are compared, so key order and spacing count too. ok is false when the request
    // could not be carried out, and true with found false when it ended without a match.
    EXPECT_EQ(answer::accessibility_not_trusted, R"({"ok":false,"reason":"accessibility_not_trusted"})");
    EXPECT_EQ(answer::no_focused_element, R"({"ok":false,"reason":"no_focused_element"})");
    EXPECT_EQ(answer::serialize, R"({"ok":false,"reason":"serialize"})");
    EXPECT_EQ(answer::no_frontmost_app, R"({"ok":false,"reason":"no_frontmost_app"})");
    EXPECT_EQ(answer::empty_target, R"({"ok":true,"found":false,"reason":"empty_target"})");
    EXPECT_EQ(answer::browser_use_ocr, R"({"ok":true,"found":false,"reason":"browser_use_ocr"})");
    EXPECT_EQ(answer::no_ax_candidates, R"({"ok":true,"found":false,"reason":"no_ax_candidates"})");
    EXPECT_EQ(answer::low_confidence, R"({"ok":true,"found":false,"reason":"low_confidence"})");
    EXPECT_EQ(answer::decode_failed, R"({"ok":false,"reason":"decode_failed"})");
    EXPECT_EQ(answer::ocr_failed, R"({"ok":false,"reason":"ocr_failed"})");
    EXPECT_EQ(answer::no_text, R"({"ok":true,"found":false,"reason":"no_text"})");
}

TEST_F(SearchTest, BrowsersAreNotWalked)
{
    // The button matches exactly, so a walk would find it; only the browser check can lead to the
    // answers expected in the loop.
    root->add(button("Export"));
    for (const char* browser :
        { "com.apple.Safari", "com.google.Chrome", "company.thebrowser.Browser", "firefox-esr", "chromium" }) {
        SCOPED_TRACE(browser);
        backend.front->bundle_id = browser;
        EXPECT_EQ(find("Export"), answer::browser_use_ocr);
    }
    // This has to stand before the searches below, which do ask for the application.
    EXPECT_TRUE(backend.applications_asked.empty());

    backend.front->bundle_id.reset(); // an application without an identity is walked
    EXPECT_EQ(find_json("Export")["found"], true);
    backend.front->bundle_id = "com.apple.safari"; // membership is case-sensitive
    EXPECT_EQ(find_json("Export")["found"], true);
}

TEST_F(SearchTest, AFoundElementIsAnsweredWithItsRoleLabelAndFrame)
{
    root->add(text("Export options", { 5, 6, 100, 20 })).add(button("Export", { 120.5, 40, 64, 22 }));
    // The target is trimmed and case is ignored for the comparison, but the answer carries the
    // label as the element gave it. The button's 2.0 + 0.1 beats the 1.4 of "Export options",
    // which contains the target.
    json found = find_json("  export ");
    EXPECT_EQ(found, json::parse(R"({"ok":true,"found":true,"confidence":1.0,"role":"AXButton","title":"Export",
        "x":120.5,"y":40.0,"w":64.0,"h":22.0})"));
}

TEST_F(SearchTest, TheControlBonusAndTheFirstOfEqualScoresDecide)
{
    // Both normalise to "export"; the first found wins among equals.
    root->add(text("Export")).add(text("Export…", { 1, 1, 50, 50 }));
    // 10 is the x of the builders' default frame and so identifies the first text; the second one
    // stands at 1.
    EXPECT_EQ(find_json("export")["x"], 10.0);

    // A control (2.1) beats an equal text (2.0) wherever it stands.
    Element deep = group();
    // Inside the group, the button is reached after both texts, so it can win only by its score.
    deep->add(button("Export…", { 300, 300, 50, 20 }));
    root->add(deep);
    EXPECT_EQ(find_json("export")["x"], 300.0);
}

TEST_F(SearchTest, AContainedControlLabelIsAcceptedAloneOrAgainstALowRunnerUp)
{
    Element press = button("Press the button now");
    root->add(press);
    // The target consists of stop words, so containment gives 0.4 and the control bonus 0.1. The
    // sum of 0.5 is just enough to be accepted.
    json alone = find_json("the button");
    EXPECT_EQ(alone["found"], true);
    EXPECT_DOUBLE_EQ(alone["confidence"].get<double>(), 0.5);

    // A static text containing the target scores 0.4: ahead by only 0.1.
    root->add(text("the buttons"));
    EXPECT_EQ(find("the button"), answer::low_confidence);
}

TEST_F(SearchTest, TheConfidenceIsTheBestScoreCappedAtOne)
{
    // 2/3 + 0.4 for a static text that the target contains.
    root->add(text("Save As"));
    root->add(text("Save")); // 1/3 + 0.4: far enough behind
    // The best score is 2/3 + 0.4 = 1.07 and the runner-up has 0.73. The confidence is cut to 1.0,
    // so it does not tell such a match from an exact one.
    EXPECT_EQ(find_json("Save as PDF")["confidence"], 1.0);
    root->add(text("Save as PD")); // also 2/3 + 0.4: no clear winner any more
    EXPECT_EQ(find("Save as PDF"), answer::low_confidence);
}

TEST_F(SearchTest, ACoordinateThatIsNotANumberCannotBeWritten)
{
    // JSON has no form for NaN or infinity. The size of 40 x 20 is valid, so the element becomes a
    // candidate and wins, and the failure comes only when the answer is written.
    root->add(button("Export", { std::numeric_limits<double>::quiet_NaN(), 0, 40, 20 }));
    EXPECT_EQ(find("Export"), answer::serialize);
    // The NaN button has to go: it would stay first among equal scores, and infinity would never
    // be tested.
    root = element("AXApplication");
    backend.applications[app_pid] = root;
    root->add(button("Export", { std::numeric_limits<double>::infinity(), 0, 40, 20 }));
    EXPECT_EQ(find("Export"), answer::serialize);
}

TEST(FocusedElement, AnswersRoleTitleAndFrameWhenItHasOne)
{
    platform::fake::FakeAccessibilityBackend backend;
    EXPECT_EQ(focused_ax_element(backend), answer::no_focused_element);

    backend.focused = element("AXTextField", "Name", { 1, 2, 3, 4 });
    // The answer for a focused element has neither found nor confidence, as nothing was searched
    // for.
    EXPECT_EQ(parse_json(focused_ax_element(backend)).value().value,
        json::parse(R"({"ok":true,"role":"AXTextField","title":"Name","x":1.0,"y":2.0,"w":3.0,"h":4.0})"));

    // No size limit applies here, and missing reads become empty texts and no frame.
    backend.focused = FakeAxElement::make(std::nullopt);
    EXPECT_EQ(
        parse_json(focused_ax_element(backend)).value().value, json::parse(R"({"ok":true,"role":"","title":""})"));
    // The walk would drop a frame of half a point, since it wants more than one point each way.
    backend.focused = element("AXGroup", nullptr, { 0, 0, 0.5, 0.5 });
    EXPECT_EQ(parse_json(focused_ax_element(backend)).value().value["w"], 0.5);

    // An element is still focused here, so the answer shows that the permission is checked first.
    backend.trusted = false;
    EXPECT_EQ(focused_ax_element(backend), answer::accessibility_not_trusted);
}

// Spelled out independently of the tables, so a misspelt or missing entry fails.
TEST(Tables, HoldExactlyTheirEntries)
{
    // Equal size plus the presence of every listed entry means equal sets, as long as the list
    // itself has no repeats.
    auto expect_table = [](const TextSet& table, std::vector<std::string_view> entries) {
        EXPECT_EQ(table.size(), entries.size());
        for (std::string_view entry : entries)
            EXPECT_TRUE(table.contains(entry)) << entry;
    };
    expect_table(actionable_roles(),
        { "AXButton", "AXMenuButton", "AXMenuItem", "AXMenuBarItem", "AXPopUpButton", "AXCheckBox", "AXRadioButton",
            "AXLink", "AXTextField", "AXTextArea", "AXComboBox", "AXTab", "AXCell", "AXImage", "AXSlider",
            "AXDisclosureTriangle", "AXToolbar", "AXSegmentedControl", "AXIncrementor", "AXStepper", "AXSwitch",
            "AXColorWell", "AXOutline", "AXRow", "AXStaticText" });
    // All of these are actionable roles too. The ten others, such as AXStaticText, AXImage and
    // AXRow, can become candidates but are not counted as controls.
    expect_table(control_roles(),
        { "AXButton", "AXMenuButton", "AXPopUpButton", "AXMenuItem", "AXMenuBarItem", "AXCheckBox", "AXRadioButton",
            "AXLink", "AXTextField", "AXTextArea", "AXComboBox", "AXTab", "AXSlider", "AXDisclosureTriangle",
            "AXSwitch" });
    // Holds bundle identifiers as well as plain program names. Entries must keep their exact case,
    // because the lookup is case-sensitive.
    expect_table(browser_bundles(),
        { "com.google.Chrome", "com.google.Chrome.canary", "com.google.Chrome.beta", "com.apple.Safari",
            "com.apple.SafariTechnologyPreview", "company.thebrowser.Browser", "com.microsoft.edgemac",
            "org.mozilla.firefox", "com.brave.Browser", "com.operasoftware.Opera", "com.vivaldi.Vivaldi",
            "ai.perplexity.comet", "com.thebrowser.dia", "firefox", "firefox-esr", "chromium", "google-chrome",
            "brave-browser", "microsoft-edge", "vivaldi-stable", "opera" });
    // "as" is not a stop word, which is why "Save as PDF" has three core tokens and the scores
    // above come in thirds. Adding or removing a word shifts such scores.
    expect_table(stopwords(),
        { "the", "a", "an", "to", "in", "on", "at", "of", "and", "or", "for", "your", "click", "press", "tap", "select",
            "choose", "open", "go", "hit", "type", "enter", "button", "btn", "icon", "tab", "menu", "item", "field",
            "box", "link", "option", "toggle", "control", "tool", "toolbar", "bar", "panel", "pane", "top", "bottom",
            "left", "right", "upper", "lower", "corner", "side", "blue", "red", "green", "gray", "grey", "dark",
            "light", "small", "big", "new" });
}

} // namespace
} // namespace orr::pelloch_ax
