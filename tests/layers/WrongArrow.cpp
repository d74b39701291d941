// Control reaching into the model, the arrow the layers forbid: linked against control's line
// alone, this must fail to link.
#include "core/model/Preferences.h"

int main() {
    const auto merged = tovo::Preferences{}.applying(tovo::ScheduleChange{.enabled = true});
    return merged.index() == 0 ? 0 : 1;
}
