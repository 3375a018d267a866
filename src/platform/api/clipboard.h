// The system clipboard, as the selected-text capture uses it.
//
// read_text answers the clipboard's plain text exactly as its owner gives it, or "" when there is
// none, it is not valid UTF-8, or the owner does not answer in time. write_text makes `text` the
// clipboard's content; failures are not reported. Both are bounded in time (about a second each),
// so a hung clipboard owner can never hold up a caller for longer.
//
// read_primary_text answers the text selected on the display (the X11 PRIMARY selection, which
// terminals fill as the user selects) the same way, or "" where the system has no such thing.
//
// save/restore keep more than the text where the system allows it: a clipboard that offers other
// kinds of data (an image, a file list, rich text) is saved kind by kind, within a size cap, and
// served back whole on restore. A snapshot without them restores as write_text(snapshot.text).
//
// Callable from any thread; calls are served one at a time. The back-end owns whatever it needs
// to serve the clipboard while it holds it (on X11 a connection and a window on a thread of its
// own, independent of the GTK main loop).
#pragma once

#include <string>
#include <vector>

namespace orr::platform {

// One kind of data a clipboard offered: the name it was asked for by ("image/png",
// "UTF8_STRING"), the type and unit size (8, 16 or 32 bits) the data came with, and the bytes.
struct ClipboardItem {
    std::string target;
    std::string type;
    int format = 8;
    std::string data;

    bool operator==(const ClipboardItem&) const = default;
};

struct ClipboardSnapshot {
    // The plain text, as read_text would answer it.
    std::string text;
    // Every kind of data the clipboard offered, when it offered more than text and all of it
    // fitted the cap; empty otherwise.
    std::vector<ClipboardItem> items;

    bool operator==(const ClipboardSnapshot&) const = default;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual std::string read_text() = 0;
    virtual std::string read_primary_text() = 0;
    virtual void write_text(const std::string& text) = 0;

    virtual ClipboardSnapshot save() = 0;
    virtual void restore(const ClipboardSnapshot& snapshot) = 0;
};

} // namespace orr::platform
