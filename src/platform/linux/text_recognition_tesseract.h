// Text recognition with Tesseract 5 and its English model.
//
// Engines are initialised once and reused: the LSTM recogniser, page segmentation for sparse text
// (a screenshot is text scattered over a picture, not a page), and no dictionary correction (the
// words on controls are names, not prose). Lines come in reading order, each with its box as
// fractions of the image, origin at the lower-left corner.
//
// Speed: recognising a 1568-pixel screenshot whole takes about a second of one core, nearly all
// of it in the line recogniser, line after line. So a screenshot is laid out once (a tenth of
// that) and its line images are then recognised by several engines side by side, each line by
// itself. The boxes are the layout's, as a whole-page pass would give them; the readings differ
// from it at most in punctuation, which scoring ignores. The image keeps its resolution: the
// recogniser scales every line to its own height anyway, so shrinking it would only cost
// legibility. Small images are recognised whole.
//
// Searches are serialised (one at a time, with all the engines); call from a worker thread,
// never from the GTK main thread. prepare() loads the engines ahead of the first search.
#pragma once

#include "platform/api/text_recognition.h"

#include <cstddef>
#include <memory>

namespace orr::platform::linux_backend {

class TesseractRecognizer : public TextRecognizer {
public:
    // `engines` recognise lines side by side; 1 recognises every image whole.
    static std::unique_ptr<TesseractRecognizer> create(std::size_t engines);
    // The number of engines this machine's processors suit (2 to 4).
    static std::size_t default_engine_count();

    // Loads every engine now, so the first search does not pay for it.
    virtual void prepare() = 0;
};

std::unique_ptr<TesseractRecognizer> make_tesseract_recognizer();

} // namespace orr::platform::linux_backend
