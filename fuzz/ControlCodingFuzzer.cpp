// Decodes arbitrary bytes as a control request and as a control response. Nothing may crash,
// and whatever decodes must encode to a text that decodes to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/control/ControlRequest.h"
#include "core/control/ControlResponse.h"

namespace {

template <class Message> void checkRoundTrip(std::string_view text) {
    const auto decoded = Message::decode(text);
    const auto* message = std::get_if<Message>(&decoded);
    if (message == nullptr) return;
    const auto again = Message::decode(message->encoded());
    const auto* reread = std::get_if<Message>(&again);
    if (reread == nullptr || !(*reread == *message)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkRoundTrip<tovo::ControlRequest>(text);
    checkRoundTrip<tovo::ControlResponse>(text);
    return 0;
}
