// A loadable module that is not the panel: it lacks the panel's entry.
extern "C" __attribute__((visibility("default"))) int tovo_not_the_panel() {
    return 0;
}
