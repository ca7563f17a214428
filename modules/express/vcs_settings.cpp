/*
 * Fills the settings' machine zone from the process zone velcore reports.
 */
#include "vcs_settings.h"

#include "velcore_intl.h"

void SetMachineZone(VcsSettings& Settings) {
    int Bias = 0, DaylightBias = 0;
    com_GetTZInfo("", &Bias, &DaylightBias, nullptr, nullptr);
    Settings.machineBias = Bias;
    Settings.daylightBias = DaylightBias;
}
