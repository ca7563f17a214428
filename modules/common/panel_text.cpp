/*
 * Copies caller text into logon panel fields, skipping null fields.
 */
#include "panel_text.h"

#include "velcore.h"

void SetPanelText(char* out, size_t cap, const char* text) {
    if (out) com_strncpy(out, text, cap - 1);
}
