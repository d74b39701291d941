#include <cstdio>

int main() {
    std::fputs("tovo: the application role is not built yet; only the core library and its tests "
               "exist so far.\n",
               stderr);
    return 1;
}
