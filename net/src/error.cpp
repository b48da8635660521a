/*
 * Renders a NetErrorKind as text in three forms by switching on its tag. description gives a fixed
 * or carried message. display adds detail for the variants that carry data and otherwise falls
 * back to description. debug gives a variant-name form with any text quoted. The Io and
 * Serialization variants delegate all three forms to the wrapped error.
 */
#include "ostrel/net/error.hpp"

#include "ostrel/base/text.hpp"

namespace ostrel_net {

std::string NetErrorKind::description() const {
  switch (tag_) {
    // Msg returns its carried text as is, while General's text appears only in display and debug.
    case Tag::Msg: return *text();
    case Tag::Io: return io_error()->description();
    case Tag::Crypto: return CryptoFailure::kText;
    case Tag::Serialization: return serialization_error()->description();
    case Tag::General: return "General Error";
    case Tag::InvalidPacket: return "Invalid Packet";
    case Tag::NotSynchronized: return "Not Synchronized";
    case Tag::PartialSend: return "Packet not fully sent";
    case Tag::SendingFailed: return "Packet sending failed";
    case Tag::Shutdown: return "Shutdown";
    case Tag::UpgradeRequired: return "Upgrade required";
    case Tag::RemoteFailedChallenge: return "Remote failed challenge";
  }
  // Reached only for a tag value outside the enumerators, which yields an empty string.
  return {};
}

std::string NetErrorKind::display() const {
  switch (tag_) {
    case Tag::Io: return io_error()->display();
    case Tag::Serialization: return serialization_error()->display();
    case Tag::General: return "General Error: '" + *text() + "'";
    case Tag::UpgradeRequired: return "Upgrade to version " + std::to_string(version()) + " required";
    default: return description();
  }
}

std::string NetErrorKind::debug() const {
  switch (tag_) {
    // Carried text goes through debug_quote, so it appears quoted and escaped.
    case Tag::Msg: return "Msg(" + ostrel::debug_quote(*text()) + ")";
    case Tag::Io: return "Io(" + io_error()->debug() + ")";
    case Tag::Crypto: return "Crypto(Unspecified)";
    case Tag::Serialization: return "Serialization(" + serialization_error()->debug() + ")";
    case Tag::General: return "General(" + ostrel::debug_quote(*text()) + ")";
    case Tag::InvalidPacket: return "InvalidPacket";
    case Tag::NotSynchronized: return "NotSynchronized";
    case Tag::PartialSend: return "PartialSend";
    case Tag::SendingFailed: return "SendingFailed";
    case Tag::Shutdown: return "Shutdown";
    case Tag::UpgradeRequired: return "UpgradeRequired(" + std::to_string(version()) + ")";
    case Tag::RemoteFailedChallenge: return "RemoteFailedChallenge";
  }
  return {};
}

}  // namespace ostrel_net
