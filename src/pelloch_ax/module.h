// Installing the accessibility module's services behind its C boundary (pelloch_ax.h).
//
// The composition root installs the platform back-ends once at start-up, before any page can
// call; tests install fakes and uninstall them again. Until something is installed the queries
// answer as if nothing were permitted ("accessibility_not_trusted", "ocr_failed") and the observer
// entries do nothing. Installing replaces the observer, so its counter starts over.
#pragma once

#include "core/clock.h"
#include "pelloch_ax/walk.h"
#include "platform/api/accessibility.h"
#include "platform/api/text_recognition.h"

namespace orr::pelloch_ax {

struct ModuleHost {
    // All borrowed; they must outlive the installation.
    platform::AccessibilityQueue* queue = nullptr;
    platform::AccessibilityBackend* accessibility = nullptr;
    platform::AxObserverSource* observer = nullptr;
    platform::TextRecognizer* text = nullptr;
    Clock* clock = nullptr;
    int own_pid = 0;
    WalkLimits limits;
};

void install(const ModuleHost& host);
// Waits for calls in progress, then leaves the module as before the first install. The queue
// must hold no observer work any more (tests drain theirs first).
void uninstall();

} // namespace orr::pelloch_ax
