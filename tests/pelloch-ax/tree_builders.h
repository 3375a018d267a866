// Small builders for fake accessibility trees.
#pragma once

#include "platform/fake/accessibility_fake.h"

#include <memory>
#include <string>

namespace orr::pelloch_ax::testing {

using platform::AxAttribute;
using platform::AxFrame;
using platform::fake::FakeAxElement;
using Element = std::shared_ptr<FakeAxElement>;

// A null role makes an element without a role, and a null title leaves the attribute unset instead
// of empty. The default frame is larger than one point each way, so the walk accepts it.
inline Element element(const char* role, const char* title = nullptr, AxFrame frame = { 10, 20, 80, 24 })
{
    Element e = FakeAxElement::make(role ? std::optional<std::string>(role) : std::nullopt);
    if (title)
        e->set(AxAttribute::Title, title);
    e->set_frame(frame);
    return e;
}

inline Element button(const char* title, AxFrame frame = { 10, 20, 80, 24 })
{
    return element("AXButton", title, frame);
}
inline Element text(const char* title, AxFrame frame = { 10, 20, 80, 24 })
{
    return element("AXStaticText", title, frame);
}
// Has no title and no frame, and its role is not actionable, so it only adds depth to a tree.
inline Element group()
{
    return FakeAxElement::make("AXGroup");
}

} // namespace orr::pelloch_ax::testing
