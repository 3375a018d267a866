/*
 * Draws lines of text onto a white cairo surface with pango, then copies the pixels into a packed
 * RGB buffer that can be compressed to JPEG. The screenshot scene is only a list of text items
 * with scaled positions; it goes through the same drawing function as any other list. That
 * function also records a box for each text while the layout still holds it. JPEG encoding works
 * later from the stored buffer alone, when the cairo and pango objects are already gone.
 */
#include "text_image.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <turbojpeg.h>

#include <algorithm>
#include <stdexcept>

namespace orr::testing {

// Compresses the stored pixels with chroma subsampling. The encoder's buffer and handle are
// released before the result is tested, so the throwing path leaks neither of them.
std::string TextImage::jpeg(int quality) const
{
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The pitch of 0 tells the library that rows are packed at width * 3 bytes, which is how rgb
    // is filled. With out starting as null, the library allocates the output itself, so it has to
    // go back through tjFree.
    int rc = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0);
    std::string bytes = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
    tjFree(out);
    tjDestroy(handle);
    if (bytes.empty())
        throw std::runtime_error("JPEG encoding failed");
    return bytes;
}

TextImage render_text_image(int width, int height, const std::vector<TextItem>& items)
{
    // Each pixel of this format is a 32-bit word in native byte order with the upper 8 bits
    // unused, which is why the pixels are later read as words and not as bytes.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    TextImage image;
    image.width = width;
    image.height = height;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    for (const TextItem& item : items) {
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        // An absolute size is in device units, so item.size means pixels whatever the font
        // resolution is. Pango counts in 1/PANGO_SCALE of a unit.
        pango_font_description_set_absolute_size(font, item.size * PANGO_SCALE);
        if (item.bold)
            pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
        pango_layout_set_font_description(layout, font);
        // The layout keeps its own copy of the description, so this one can be freed before the
        // text is drawn.
        pango_font_description_free(font);
        pango_layout_set_text(layout, item.text.c_str(), -1);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
        cairo_move_to(cr, item.x, item.y);
        pango_cairo_show_layout(cr, layout);
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        // The ink rectangle is relative to the layout's origin, so the item position is added: an
        // item at x 20 whose ink starts 1 pixel in is recorded at 21.
        image.placed.push_back({ item.text, item.x + ink.x, item.y + ink.y, ink.width, ink.height });
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    // Pending drawing must reach the image memory before the pixels are read directly.
    cairo_surface_flush(surface);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may be larger than width * 4, so each row is located through
        // it and not by counting pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = row[x];
            std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // The word is laid out as 0x00RRGGBB: 0x00FF8000 becomes 255, 128, 0.
            out[0] = static_cast<std::uint8_t>(pixel >> 16);
            out[1] = static_cast<std::uint8_t>(pixel >> 8);
            out[2] = static_cast<std::uint8_t>(pixel);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

TextImage render_application_screenshot(int width, int height)
{
    // Laid out for a 1440 x 900 point window and scaled to fit the image.
    const double scale = std::min(width / 1440.0, height / 900.0);
    // Positions are cut down to whole pixels, while font sizes stay fractional. A 2880 x 1800
    // image has scale 2, so 20 points become 40 pixels.
    auto px = [&](double points) { return static_cast<int>(points * scale); };
    std::vector<TextItem> items;

    const char* menus[] = { "File", "Edit", "View", "Insert", "Format", "Tools", "Window", "Help" };
    for (int i = 0; i < 8; ++i)
        items.push_back({ menus[i], px(20 + i * 70), px(6), 13 * scale });

    const char* tools[] = { "New", "Open", "Save", "Save As", "Export", "Print", "Undo", "Redo", "Share", "Settings" };
    for (int i = 0; i < 10; ++i)
        items.push_back({ tools[i], px(20 + i * 95), px(40), 13 * scale, true });

    const char* folders[] = { "Inbox", "Drafts", "Sent Items", "Archive", "Projects", "Quarterly Reports", "Invoices",
        "Design Reviews", "Meeting Notes", "Travel", "Receipts", "Contracts", "Family", "Photos 2024", "Music",
        "Downloads", "Shared with me", "Starred", "Recent", "Trash" };
    for (int i = 0; i < 20; ++i)
        items.push_back({ folders[i], px(20), px(90 + i * 34), 13 * scale });

    const char* labels[] = { "Title", "Author", "Due date", "Priority", "Status", "Tags" };
    const char* values[] = { "Annual budget review", "Jordan Example", "March 14, 2025", "High", "In progress",
        "finance, planning, review" };
    for (int i = 0; i < 6; ++i) {
        items.push_back({ labels[i], px(300), px(90 + i * 32), 13 * scale, true });
        items.push_back({ values[i], px(420), px(90 + i * 32), 13 * scale });
    }

    const char* paragraph[] = {
        "The quarterly figures show a steady increase in recurring revenue across all regions,",
        "with the strongest growth in subscriptions sold through partners. Operating costs rose",
        "less than expected, mainly because the new build system shortened release cycles and",
        "reduced the time engineers spent waiting on test results. Hiring stayed on plan.",
        "Customer satisfaction scores improved for the third quarter in a row. Support tickets",
        "about installation dropped by a third after the setup assistant was redesigned, and",
        "the median time to first answer is now under four hours on working days.",
        "Next quarter we will focus on three things: finishing the migration of the billing",
        "service, publishing the accessibility review of the desktop client, and opening the",
        "new office. Each has an owner and a weekly check-in; risks are listed in the appendix.",
    };
    for (int block = 0; block < 3; ++block) {
        for (int i = 0; i < 10; ++i)
            items.push_back({ paragraph[(i + block * 3) % 10], px(300), px(300 + block * 190 + i * 18), 12 * scale });
    }
    items.push_back({ "Cancel", px(1180), px(860), 13 * scale });
    items.push_back({ "Save Changes", px(1270), px(860), 13 * scale, true });
    return render_text_image(width, height, items);
}

} // namespace orr::testing
