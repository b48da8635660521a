/*
 * Renders a TOML error for debugging as its quoted message inside labelled braces.
 */
#include "ostrel/client/config/toml_error.hpp"

#include "ostrel/base/text.hpp"

namespace ostrel_client {

std::string TomlError::debug() const { return "TomlError { message: " + ostrel::debug_quote(message_) + " }"; }

}  // namespace ostrel_client
