/* The accessibility module's C boundary.
 *
 * Text crosses it as module strings: immutable, reference-counted UTF-8 bytes with their length.
 * A caller creates one string per text argument (+1) and keeps it across the call; each entry takes
 * its own reference to its arguments for the call and drops it before returning. An answer is
 * handed back autoreleased (+0): it stays valid on the calling thread until that thread calls
 * pelloch_autorelease_drain(), calls the next query entry, or ends. A caller that keeps an answer
 * retains it at once and releases it when done.
 *
 * The entries never fail: every outcome is an answer text of JSON. The queries block the calling
 * thread (never call them on the GTK main thread); the observer entries return at once. Any thread
 * may call any entry. */
#ifndef PELLOCH_AX_H
#define PELLOCH_AX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pelloch_string pelloch_string;

pelloch_string* pelloch_string_create(const char* utf8, size_t length); /* +1 */
pelloch_string* pelloch_string_retain(pelloch_string* string); /* +1, returns string */
void pelloch_string_release(pelloch_string* string); /* -1; null is ignored */
const char* pelloch_string_data(const pelloch_string* string); /* not NUL-terminated */
size_t pelloch_string_size(const pelloch_string* string);
void pelloch_autorelease_drain(void);

void pelloch_start_ax_observer(void);
void pelloch_stop_ax_observer(void);
int64_t pelloch_ax_change_seq(void);

pelloch_string* pelloch_focused_ax_element(void);
pelloch_string* pelloch_find_ax_element(pelloch_string* target);
pelloch_string* pelloch_find_ocr_element(pelloch_string* target, pelloch_string* image_base64);

#ifdef __cplusplus
}
#endif

#endif
