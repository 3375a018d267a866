/*
 * Four lookup sets steer the search: which roles become candidates, which of them score higher,
 * which applications are not walked, and which words carry no meaning in a target. Each accessor
 * returns a reference to one set shared by all callers, so no call copies it. The sets store
 * views, not strings, which works because every entry is a literal that lives as long as the
 * program; an entry built at run time would dangle.
 */
#include "pelloch_ax/tables.h"

namespace orr::pelloch_ax {

// Function-local statics: C++ guarantees a one-time, thread-safe initialisation on first use.

const TextSet& actionable_roles()
{
    // The walk tests this set before it reads a label or frame, so a role left out costs no
    // further attribute reads, though its children are still visited.
    static const TextSet roles {
        "AXButton",
        "AXMenuButton",
        "AXMenuItem",
        "AXMenuBarItem",
        "AXPopUpButton",
        "AXCheckBox",
        "AXRadioButton",
        "AXLink",
        "AXTextField",
        "AXTextArea",
        "AXComboBox",
        "AXTab",
        "AXCell",
        "AXImage",
        "AXSlider",
        "AXDisclosureTriangle",
        "AXToolbar",
        "AXSegmentedControl",
        "AXIncrementor",
        "AXStepper",
        "AXSwitch",
        "AXColorWell",
        "AXOutline",
        "AXRow",
        "AXStaticText",
    };
    return roles;
}

const TextSet& control_roles()
{
    // Every role here is also in actionable_roles(); one listed only here could never earn its
    // bonus, since its elements would not become candidates. Roles such as AXStaticText, AXImage
    // and AXRow are candidates without the bonus.
    static const TextSet roles {
        "AXButton",
        "AXMenuButton",
        "AXPopUpButton",
        "AXMenuItem",
        "AXMenuBarItem",
        "AXCheckBox",
        "AXRadioButton",
        "AXLink",
        "AXTextField",
        "AXTextArea",
        "AXComboBox",
        "AXTab",
        "AXSlider",
        "AXDisclosureTriangle",
        "AXSwitch",
    };
    return roles;
}

const TextSet& browser_bundles()
{
    // Lookups are exact, so a window class must be lower-cased by the caller: "Firefox" is not
    // found, "firefox" is.
    static const TextSet bundles {
        "com.google.Chrome",
        "com.google.Chrome.canary",
        "com.google.Chrome.beta",
        "com.apple.Safari",
        "com.apple.SafariTechnologyPreview",
        "company.thebrowser.Browser",
        "com.microsoft.edgemac",
        "org.mozilla.firefox",
        "com.brave.Browser",
        "com.operasoftware.Opera",
        "com.vivaldi.Vivaldi",
        "ai.perplexity.comet",
        "com.thebrowser.dia",
        // The same browsers as Linux desktops identify them (lower-cased window class).
        "firefox",
        "firefox-esr",
        "chromium",
        "google-chrome",
        "brave-browser",
        "microsoft-edge",
        "vivaldi-stable",
        "opera",
    };
    return bundles;
}

const TextSet& stopwords()
{
    // Entries are compared with finished tokens, so each must be a single lower-case word;
    // "top-left" would never match, as tokenize cuts it in two. A target made only of these words,
    // such as "click the blue button", has no core tokens and can reach the minimum score only
    // through an exact match.
    static const TextSet words {
        "the",
        "a",
        "an",
        "to",
        "in",
        "on",
        "at",
        "of",
        "and",
        "or",
        "for",
        "your",
        "click",
        "press",
        "tap",
        "select",
        "choose",
        "open",
        "go",
        "hit",
        "type",
        "enter",
        "button",
        "btn",
        "icon",
        "tab",
        "menu",
        "item",
        "field",
        "box",
        "link",
        "option",
        "toggle",
        "control",
        "tool",
        "toolbar",
        "bar",
        "panel",
        "pane",
        "top",
        "bottom",
        "left",
        "right",
        "upper",
        "lower",
        "corner",
        "side",
        "blue",
        "red",
        "green",
        "gray",
        "grey",
        "dark",
        "light",
        "small",
        "big",
        "new",
    };
    return words;
}

} // namespace orr::pelloch_ax
