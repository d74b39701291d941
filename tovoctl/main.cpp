/*
 * Passes the arguments after argv[0] to runTovoctl, whose result becomes the exit status.
 */
#include <string>
#include <vector>

#include "tovoctl/Tovoctl.h"

int main(int argc, char** argv) {
    return tovo::runTovoctl(std::vector<std::string>(argv + 1, argv + argc));
}
