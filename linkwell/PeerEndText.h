#pragma once
// The one line a failed or ended link writes to stderr: what the server said.

#include <cstdint>
#include <span>
#include <string>

#include "linkwell/wire/Frame.h"

namespace linkwell {

// "the server said BYE 4 (server stopping)"; an empty body is reason 0.
std::string bye_text(std::span<const std::uint8_t> body);

// "the server wants a newer client (WELCOME 1)", "the server is full (WELCOME 2)".
std::string welcome_refusal_text(wire::WelcomeResult result);

}  // namespace linkwell
